#pragma once

// The parts of a workbook package the data links use: the workbook's sheet
// list, where each sheet's part lies, and the shared strings. Host-internal.

#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "host/datalinks/xlsx_package.h"

namespace Korv::DataLinks {

// The local name of an element or attribute ("x:row" -> "row").
std::string_view LocalName(const char* name);
// The first child element of that local name.
pugi::xml_node Child(pugi::xml_node node, std::string_view name);

struct WorkbookSheet {
  std::wstring name;
  // The sheet's part in the package ("xl/worksheets/sheet1.xml").
  std::string part;
};

// Reads and parses a part; false with status and message set when it is
// missing (when `required`), damaged or not XML.
bool ParsePart(XlsxPackage& package, std::string const& name, bool required, pugi::xml_document& document,
               Korv::ErrorStatus& status, std::wstring& message);

// The workbook's sheets in order; false with status and message set.
bool ReadSheetList(XlsxPackage& package, std::vector<WorkbookSheet>& sheets, Korv::ErrorStatus& status,
                   std::wstring& message);
// The sheet of that name (case ignored), or the first for an empty name.
std::optional<WorkbookSheet> FindSheet(std::vector<WorkbookSheet> const& sheets, std::wstring const& name);

}  // namespace Korv::DataLinks
