#pragma once
// The index data module: the client dataset through which the application
// server returns the index rows of the signed-on company's documents, its
// data source for the grid, and the dataset of the query-by-example
// component.
#include "gui/DataModule.h"
#include "hostcomponents/SClientDataSet.h"
#include "hostcomponents/SDataSource.h"
#include "remote/Field.h"

class TDtmGnGpiob : public gui::DataModule {
public:
  explicit TDtmGnGpiob(core::Component* owner);

  SClientDataSet& SClntDtStInfoBase;
  SDataSource& SDtsInfoBase;
  remote::Field& SClntDtStInfoBaseDETALLE;
  remote::Field& SClntDtStInfoBaseTIPODEIDENTIFICACION;
  remote::Field& SClntDtStInfoBaseIDENTIFICACION;
  remote::Field& SClntDtStInfoBasePrimerApellido;
  remote::Field& SClntDtStInfoBaseSegundoApellido;
  remote::Field& SClntDtStInfoBasePrimerNombre;
  remote::Field& SClntDtStInfoBaseSegundoNombre;
  remote::Field& SClntDtStInfoBaseNODE;
  remote::Field& SClntDtStInfoBaseCHILD;
  remote::Field& SClntDtStInfoBaseFECHADEARCHIVO;
  remote::Field& SClntDtStInfoBaseCODIGOTIPODEDOCUMENTO;
  remote::Field& SClntDtStInfoBaseCONFIDENCIAL;
  remote::Field& SClntDtStInfoBaseRUTADEARCHIVO;
  remote::Field& SClntDtStInfoBaseCODIGOEXTENSIONARCHIVO;
  SClientDataSet& SClntDtStGnInfoEmpty;
};
