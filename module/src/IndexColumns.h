#pragma once
// The fourteen columns of the index rows, in the provider's order: the one
// table from which the data module declares its fields, the grid shows its
// columns and the import line takes its twelve values.
#include <array>

#include "remote/FieldType.h"

namespace module {

// What a column is to the copy of a row's document: its source is
// NODE\CHILD under the base path, its copy the file name under the target
// folder.
enum class PathRole { None, SourceFolder, SourceFile, CopyName };

struct IndexColumn {
  const wchar_t* name;  // the provider's field name, also the grid's title
  remote::FieldType type;
  int size;  // characters of a text field; 0 for a number
  bool required;
  int gridWidth;     // -1: the grid's default width
  int linePosition;  // place in the import line, 1 to 12; 0: not in it
  PathRole path = PathRole::None;
};

inline constexpr std::array<IndexColumn, 14> kIndexColumns{{
    {L"DETALLE", remote::FieldType::String, 20, true, -1, 1},
    {L"TIPO DE IDENTIFICACION", remote::FieldType::SmallInt, 0, true, 64, 2},
    {L"IDENTIFICACION", remote::FieldType::Float, 0, false, 64, 3},
    {L"Primer Apellido", remote::FieldType::String, 40, false, 64, 4},
    {L"Segundo Apellido", remote::FieldType::String, 40, false, 64, 5},
    {L"Primer Nombre", remote::FieldType::String, 40, false, 64, 6},
    {L"Segundo Nombre", remote::FieldType::String, 40, false, 64, 7},
    {L"NODE", remote::FieldType::String, 36, false, 64, 0, PathRole::SourceFolder},
    {L"CHILD", remote::FieldType::String, 36, false, 64, 0, PathRole::SourceFile},
    {L"FECHA DE ARCHIVO", remote::FieldType::String, 10, false, 64, 8},
    {L"CODIGO TIPO DE DOCUMENTO", remote::FieldType::String, 30, false, 64, 9},
    {L"CONFIDENCIAL", remote::FieldType::String, 1, true, 64, 10},
    {L"RUTA DE ARCHIVO", remote::FieldType::String, 308, false, 64, 11, PathRole::CopyName},
    {L"CODIGO EXTENSION ARCHIVO", remote::FieldType::SmallInt, 0, true, 64, 12},
}};

// The name of the column that plays `role`.
constexpr const wchar_t* ColumnFor(PathRole role) {
  for (const IndexColumn& c : kIndexColumns)
    if (c.path == role) return c.name;
  return nullptr;
}

}  // namespace module
