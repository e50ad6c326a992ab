-- Rows of company 6, filed on 2024-07-01, whose import-file lines will not
-- read back as written; cod_docu gives their order. The fixture makes a
-- document for every row, so that every copy succeeds.
INSERT INTO bi_emple (cod_empr, cod_empl, tipo_iden, identificacion, primer_apellido,
                      segundo_apellido, primer_nombre, segundo_nombre) VALUES
  (6, 1, 1, 111, 'Núñez', 'Peña', 'Begoña', 'Óscar'),
  (6, 2, 1, 222, 'Nguyễn', 'Trần', 'Minh', NULL),
  (6, 3, 1, 333, 'Ortiz', 'Ruiz', 'Foto', NULL),
  (6, 4, 1, 444, 'Díaz;Vélez', 'Mora', 'Punto', NULL),
  (6, 5, 1, 555, 'Rojas', 'Gil', 'Salto', 'Ana' || char(13) || char(10) || 'María'),
  (6, 6, 1, 666, 'Euro€', 'Pāla', 'Macrón', NULL);
INSERT INTO documents (cod_empr, cod_docu, cod_empl, detalle, node, child, filed_on,
                       tipo_documento, confidencial, ruta_archivo, extension) VALUES
  (6, 1, 1, 'CONTRATO', 'N1', 'C1', '20240701', 'CTR', 'N', 'Empleados\1\Contrato.pdf', 1),
  (6, 2, 2, 'CONTRATO', 'N2', 'C2', '20240701', 'CTR', 'N', 'Empleados\2\Contrato.pdf', 1),
  (6, 3, 3, 'FOTO', 'N3', 'C3', '20240701', 'FOT', 'N', 'Empleados\3\Foto😀.jpg', 3),
  (6, 4, 4, 'CONTRATO', 'N4', 'C4', '20240701', 'CTR', 'N', 'Empleados\4\Contrato.pdf', 1),
  (6, 5, 5, 'CONTRATO', 'N5', 'C5', '20240701', 'CTR', 'N', 'Empleados\5\Contrato.pdf', 1),
  (6, 6, 6, 'CONTRATO', 'N6', 'C6', '20240701', 'CTR', 'N', 'Empleados\6\Contrato.pdf', 1);
