#include "DGnGpiob.h"

#include "IndexColumns.h"

using remote::FieldType;

namespace {

// Both datasets reach the server through the generation form's connection,
// which exists only once the form has been created after this module.
constexpr wchar_t kRemoteServer[] = L"FrmGnGpiob.DCOMCnction";

SClientDataSet& InfoBase(core::Component& owner) {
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

// The index column of the table's row `index`, under the member's name the
// data module gives it ("SClntDtStInfoBase" and the field's name without blanks).
remote::Field& Column(SClientDataSet& ds, size_t index) {
  const module::IndexColumn& c = module::kIndexColumns.at(index);
  remote::Field& f = ds.AddField(c.name, c.type, c.size, c.required);
  std::wstring member = ds.Name();
  for (const wchar_t* p = c.name; *p; ++p)
    if (*p != L' ') member += *p;
  f.SetName(member);
  return f;
}

SClientDataSet& GnInfoEmpty(core::Component& owner) {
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

SDataSource& InfoBaseSource(core::Component& owner, SClientDataSet& ds) {
  auto& source = owner.Add<SDataSource>();
  source.SetName(L"SDtsInfoBase");
  source.SetDataSet(&ds);
  return source;
}

}  // namespace

TDtmGnGpiob::TDtmGnGpiob(core::Component* owner)
    : gui::DataModule(owner),
      SClntDtStInfoBase(InfoBase(*this)),
      SDtsInfoBase(InfoBaseSource(*this, SClntDtStInfoBase)),
      // In the order of kIndexColumns.
      SClntDtStInfoBaseDETALLE(Column(SClntDtStInfoBase, 0)),
      SClntDtStInfoBaseTIPODEIDENTIFICACION(Column(SClntDtStInfoBase, 1)),
      SClntDtStInfoBaseIDENTIFICACION(Column(SClntDtStInfoBase, 2)),
      SClntDtStInfoBasePrimerApellido(Column(SClntDtStInfoBase, 3)),
      SClntDtStInfoBaseSegundoApellido(Column(SClntDtStInfoBase, 4)),
      SClntDtStInfoBasePrimerNombre(Column(SClntDtStInfoBase, 5)),
      SClntDtStInfoBaseSegundoNombre(Column(SClntDtStInfoBase, 6)),
      SClntDtStInfoBaseNODE(Column(SClntDtStInfoBase, 7)),
      SClntDtStInfoBaseCHILD(Column(SClntDtStInfoBase, 8)),
      SClntDtStInfoBaseFECHADEARCHIVO(Column(SClntDtStInfoBase, 9)),
      SClntDtStInfoBaseCODIGOTIPODEDOCUMENTO(Column(SClntDtStInfoBase, 10)),
      SClntDtStInfoBaseCONFIDENCIAL(Column(SClntDtStInfoBase, 11)),
      SClntDtStInfoBaseRUTADEARCHIVO(Column(SClntDtStInfoBase, 12)),
      SClntDtStInfoBaseCODIGOEXTENSIONARCHIVO(Column(SClntDtStInfoBase, 13)),
      SClntDtStGnInfoEmpty(GnInfoEmpty(*this)) {
  SetName(L"DtmGnGpiob");
}
