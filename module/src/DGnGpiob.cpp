#include "DGnGpiob.h"

using remote::FieldType;

namespace {

// Both datasets reach the server through the generation form's connection,
// which exists only once the form has been created after this module.
constexpr wchar_t kRemoteServer[] = L"FrmGnGpiob.DCOMCnction";

SClientDataSet& InfoBase(gui::Component& owner) {
  auto& ds = owner.Add<SClientDataSet>();
  ds.SetName(L"SClntDtStInfoBase");
  ds.SetProviderName(L"SPrvdrInfoBase");
  ds.SetRemoteServerPath(kRemoteServer);
  ds.Company = 0;
  ds.SAuditFields = false;
  ds.AddParam(L"P_COD_EMPR", FieldType::SmallInt);
  ds.AddParam(L"P_FEC_INIC", FieldType::String);
  ds.AddParam(L"P_FEC_FINA", FieldType::String);
  return ds;
}

remote::Field& Column(SClientDataSet& ds, const wchar_t* memberName, const wchar_t* fieldName,
                      FieldType type, int size, bool required) {
  remote::Field& f = ds.AddField(fieldName, type, size, required);
  f.SetName(memberName);
  return f;
}

SClientDataSet& GnInfoEmpty(gui::Component& owner) {
  auto& ds = owner.Add<SClientDataSet>();
  ds.SetName(L"SClntDtStGnInfoEmpty");
  ds.SetProviderName(L"SPrvdrGnInfoEmpty");
  ds.SetRemoteServerPath(kRemoteServer);
  ds.SetCommandText(L"Select  cod_empr, cod_empl\r\nfrom    bi_emple\r\n");
  ds.SQL = {L"Select  cod_empr, cod_empl", L"from    bi_emple"};
  ds.Company = 0;
  ds.SAuditFields = false;
  return ds;
}

SDataSource& InfoBaseSource(gui::Component& owner, SClientDataSet& ds) {
  auto& source = owner.Add<SDataSource>();
  source.SetName(L"SDtsInfoBase");
  source.SetDataSet(&ds);
  return source;
}

}  // namespace

TDtmGnGpiob::TDtmGnGpiob(gui::Component* owner)
    : gui::DataModule(owner),
      SClntDtStInfoBase(InfoBase(*this)),
      SDtsInfoBase(InfoBaseSource(*this, SClntDtStInfoBase)),
      SClntDtStInfoBaseDETALLE(Column(SClntDtStInfoBase, L"SClntDtStInfoBaseDETALLE", L"DETALLE",
                                      FieldType::String, 20, true)),
      SClntDtStInfoBaseTIPODEIDENTIFICACION(
          Column(SClntDtStInfoBase, L"SClntDtStInfoBaseTIPODEIDENTIFICACION",
                 L"TIPO DE IDENTIFICACION", FieldType::SmallInt, 0, true)),
      SClntDtStInfoBaseIDENTIFICACION(Column(SClntDtStInfoBase,
                                             L"SClntDtStInfoBaseIDENTIFICACION",
                                             L"IDENTIFICACION", FieldType::Float, 0, false)),
      SClntDtStInfoBasePrimerApellido(Column(SClntDtStInfoBase,
                                             L"SClntDtStInfoBasePrimerApellido",
                                             L"Primer Apellido", FieldType::String, 40, false)),
      SClntDtStInfoBaseSegundoApellido(Column(SClntDtStInfoBase,
                                              L"SClntDtStInfoBaseSegundoApellido",
                                              L"Segundo Apellido", FieldType::String, 40, false)),
      SClntDtStInfoBasePrimerNombre(Column(SClntDtStInfoBase, L"SClntDtStInfoBasePrimerNombre",
                                           L"Primer Nombre", FieldType::String, 40, false)),
      SClntDtStInfoBaseSegundoNombre(Column(SClntDtStInfoBase,
                                            L"SClntDtStInfoBaseSegundoNombre",
                                            L"Segundo Nombre", FieldType::String, 40, false)),
      SClntDtStInfoBaseNODE(Column(SClntDtStInfoBase, L"SClntDtStInfoBaseNODE", L"NODE",
                                   FieldType::String, 36, false)),
      SClntDtStInfoBaseCHILD(Column(SClntDtStInfoBase, L"SClntDtStInfoBaseCHILD", L"CHILD",
                                    FieldType::String, 36, false)),
      SClntDtStInfoBaseFECHADEARCHIVO(Column(SClntDtStInfoBase,
                                             L"SClntDtStInfoBaseFECHADEARCHIVO",
                                             L"FECHA DE ARCHIVO", FieldType::String, 10, false)),
      SClntDtStInfoBaseCODIGOTIPODEDOCUMENTO(
          Column(SClntDtStInfoBase, L"SClntDtStInfoBaseCODIGOTIPODEDOCUMENTO",
                 L"CODIGO TIPO DE DOCUMENTO", FieldType::String, 30, false)),
      SClntDtStInfoBaseCONFIDENCIAL(Column(SClntDtStInfoBase, L"SClntDtStInfoBaseCONFIDENCIAL",
                                           L"CONFIDENCIAL", FieldType::String, 1, true)),
      SClntDtStInfoBaseRUTADEARCHIVO(Column(SClntDtStInfoBase,
                                            L"SClntDtStInfoBaseRUTADEARCHIVO",
                                            L"RUTA DE ARCHIVO", FieldType::String, 308, false)),
      SClntDtStInfoBaseCODIGOEXTENSIONARCHIVO(
          Column(SClntDtStInfoBase, L"SClntDtStInfoBaseCODIGOEXTENSIONARCHIVO",
                 L"CODIGO EXTENSION ARCHIVO", FieldType::SmallInt, 0, true)),
      SClntDtStGnInfoEmpty(GnInfoEmpty(*this)) {
  SetName(L"DtmGnGpiob");
}
