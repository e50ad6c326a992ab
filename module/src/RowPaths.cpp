/*
 * Joins a row's source and target paths, finding the columns by their role in kIndexColumns.
 */
#include "RowPaths.h"

#include "IndexColumns.h"

namespace module {

std::wstring TargetFolder(const std::wstring& base) { return base + L"\\Integracion"; }

std::wstring CopyTarget(const std::wstring& base, const std::wstring& copyName) {
  return TargetFolder(base) + L"\\" + copyName;
}

RowPaths PathsOfRow(const std::wstring& base,
                    const std::function<std::wstring(const wchar_t* column)>& value) {
  // With base B and values N, F and X: B\N\F and B\Integracion\X.
  return {base + L"\\" + value(ColumnFor(PathRole::SourceFolder)) + L"\\" +
              value(ColumnFor(PathRole::SourceFile)),
          CopyTarget(base, value(ColumnFor(PathRole::CopyName)))};
}

}  // namespace module
