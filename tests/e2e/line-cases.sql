-- Rows of company 5, filed on 2024-06-01, one per case of the import-file
-- line; cod_docu gives their order.
INSERT INTO bi_emple (cod_empr, cod_empl, tipo_iden, identificacion, primer_apellido,
                      segundo_apellido, primer_nombre, segundo_nombre) VALUES
  (5, 1, 1, 12345678, 'Pérez', 'Gómez', 'Ana', 'María'),
  (5, 2, 2, NULL, 'Núñez', NULL, 'José', NULL),
  (5, 3, 1, 987654321, '  Peña   ', ' de la Cruz ', ' Iñigo', 'Luis  '),
  (5, 4, 3, 123456789012345, 'Largo', 'Número', 'Quince', 'Dígitos'),
  (5, 5, 4, 1234.5, 'Fracción', 'Decimal', 'Uno', 'Dos'),
  (5, 6, 1, 42, 'Coma,Punto;Tab	Dentro', 'Otro', 'Valor', 'Raro');
INSERT INTO documents (cod_empr, cod_docu, cod_empl, detalle, node, child, filed_on,
                       tipo_documento, confidencial, ruta_archivo, extension) VALUES
  (5, 1, 1, 'CONTRATO', 'N1', 'C1', '20240601', 'CTR', 'S', 'Empleados\1\Contrato.pdf', 1),
  (5, 2, 2, 'CEDULA', 'N2', 'C2', '20240601', NULL, 'N', 'Empleados\2\Cedula.tif', 2),
  (5, 3, 3, 'RRHH      ', 'N3', 'C3', '20240601', 'HV', 'S', 'Empleados\3\Hoja.pdf   ', 1),
  (5, 4, 4, 'CERTIFICADO', 'N4', 'C4', '20240601', 'CRT', 'N', 'Empleados\4\Cert.jpg', 3),
  (5, 5, 5, 'OTRO', 'N5', 'C5', '20240601', 'OTR', 'N', 'Empleados\5\Otro.pdf', 1),
  (5, 6, 6, 'VARIOS', 'N6', 'C6', '20240601', 'VAR', 'S', 'Empleados\6\Varios.pdf', 1);
