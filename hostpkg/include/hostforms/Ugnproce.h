#pragma once
// Sign-on globals of the host form package: one instance in the process,
// shared by the host and every module it loads. The load entry of a module
// fills them from its arguments; the host fills gStCodiEmpr with the company
// it signed on to.
#include <cstdint>
#include <string>
#include <vector>

#include "hostforms/Export.h"

using StringList = std::vector<std::wstring>;

extern HOSTFORMS_API int32_t gHandleTareas;
extern HOSTFORMS_API std::wstring gStProtocolo;
extern HOSTFORMS_API std::wstring gStAliasCnx;
extern HOSTFORMS_API std::wstring gStParSrv;
extern HOSTFORMS_API std::wstring gStParUsu;
extern HOSTFORMS_API std::wstring gStParPas;
extern HOSTFORMS_API std::wstring gStParEmp;
extern HOSTFORMS_API std::wstring gStParHpv;
// The entries of the host parameter string; null until a module cuts one.
extern HOSTFORMS_API StringList* gSlParams;
extern HOSTFORMS_API std::wstring gStServerGUID;
extern HOSTFORMS_API std::wstring gStServerName;
extern HOSTFORMS_API std::wstring gStServerGUIDNet;
extern HOSTFORMS_API std::wstring gStServerNameNet;
extern HOSTFORMS_API std::wstring gStPublicKeyToken;
extern HOSTFORMS_API std::wstring gStVersionCliente;
extern HOSTFORMS_API std::wstring gStFechaCliente;
extern HOSTFORMS_API std::wstring gStNombProg;
extern HOSTFORMS_API std::wstring gStCodiEmpr;

// Makes a new empty list, stores it in gSlParams and returns it. The package
// keeps every list it handed out until it is unloaded, so a list a host still
// holds stays valid after a later load replaces gSlParams.
HOSTFORMS_API StringList& NewParamsList();

// Reads a text global by its name (for example L"gStParSrv"); false for a
// name that is no text global.
HOSTFORMS_API bool ReadGlobal(const std::wstring& name, std::wstring& value);
