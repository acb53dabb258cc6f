/*
 * Turns package parts into XML documents and finds which part holds which sheet. ParsePart loads
 * one part; ReadSheetList uses it on the workbook and its relations, and joins the two by relation
 * id into a list of names and part paths. FindSheet then picks an entry from that list. Elements
 * are matched by local name, so a document may use any namespace prefix.
 */
#include "host/datalinks/xlsx_parts.h"

#include <algorithm>

#include "host/util/order.h"
#include "host/util/strings.h"

namespace Korv::DataLinks {

// Cuts a namespace prefix: "x:row" gives "row", and "row" stays as it is. The result points into
// the given text and must not outlive it.
std::string_view LocalName(const char* name) {
  std::string_view const text(name);
  std::size_t const colon = text.rfind(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// Gives the first matching child element, or a null node. A null node has no children, so calls
// can be nested and the result tested once at the end.
pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && LocalName(child.name()) == name) return child;
  }
  return {};
}

// An absent optional part counts as success and leaves the document empty, so callers must cope
// with finding nothing in it. The package's status is looked at first: an optional part that is
// present but damaged is still an error.
bool ParsePart(XlsxPackage& package, std::string const& name, bool required, pugi::xml_document& document,
               Korv::ErrorStatus& status, std::wstring& message) {
  std::optional<std::string> const content = package.Read(name);
  if (!content) {
    if (package.status() != Korv::eOk) {
      status = package.status();
      message = package.message();
      return false;
    }
    if (!required) return true;
    status = Korv::eDataLinkNotASpreadsheet;
    message = L"no part " + Util::MakeWideString(name) + L": not a workbook";
    return false;
  }
  // No DTD is processed: pugixml expands only the predefined entities and
  // character references, so an entity cannot multiply the text.
  pugi::xml_parse_result const parsed =
      document.load_buffer(content->data(), content->size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    status = Korv::eDataLinkNotASpreadsheet;
    message = L"the part " + Util::MakeWideString(name) + L" is not XML (" +
              Util::MakeWideString(parsed.description()) + L" at byte " + std::to_wstring(parsed.offset) + L")";
    return false;
  }
  return true;
}

namespace {

// "worksheets/sheet1.xml" is under "xl/"; "/xl/worksheets/sheet1.xml" is
// from the package's root; ".." steps out of a folder.
std::string PartOfTarget(std::string const& target) {
  std::vector<std::string> segments;
  if (target.empty() || target.front() != '/') segments.push_back("xl");
  std::size_t at = 0;
  while (at <= target.size()) {
    // For the last segment find gives npos, which min cuts to the length; at then becomes size + 1
    // and ends the loop.
    std::size_t const slash = std::min(target.find('/', at), target.size());
    std::string const segment = target.substr(at, slash - at);
    at = slash + 1;
    if (segment.empty() || segment == ".") continue;
    // "../custom/s.xml" starts as "xl", loses it here and ends as "custom/s.xml". A step above the
    // root is ignored.
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string part;
  for (std::string const& segment : segments) part += (part.empty() ? "" : "/") + segment;
  return part;
}

}  // namespace

bool ReadSheetList(XlsxPackage& package, std::vector<WorkbookSheet>& sheets, Korv::ErrorStatus& status,
                   std::wstring& message) {
  pugi::xml_document workbook;
  if (!ParsePart(package, "xl/workbook.xml", true, workbook, status, message)) return false;
  pugi::xml_document relations;
  if (!ParsePart(package, "xl/_rels/workbook.xml.rels", false, relations, status, message)) return false;

  pugi::xml_node const root = Child(workbook, "workbook");
  pugi::xml_node const list = Child(root, "sheets");
  if (!root || !list) {
    status = Korv::eDataLinkNotASpreadsheet;
    message = L"the workbook part lists no sheets";
    return false;
  }
  pugi::xml_node const rels = Child(relations, "Relationships");
  int position = 0;
  for (pugi::xml_node sheet = list.first_child(); sheet; sheet = sheet.next_sibling()) {
    if (sheet.type() != pugi::node_element || LocalName(sheet.name()) != "sheet") continue;
    // Counts sheet elements from 1, whether or not they have a relation, because the fallback part
    // name below is built from it.
    ++position;
    WorkbookSheet entry;
    entry.name = Util::MakeWideString(sheet.attribute("name").value());
    std::string relation;
    for (pugi::xml_attribute attribute = sheet.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      std::string_view const name = attribute.name();
      // The relation id is the prefixed attribute, usually "r:id". The prefix may differ, so any
      // prefixed "id" is taken; "sheetId" does not match, as its local name is the whole word.
      if (name != "id" && LocalName(attribute.name()) == "id") relation = attribute.value();
    }
    for (pugi::xml_node rel = rels.first_child(); rel && !relation.empty(); rel = rel.next_sibling()) {
      if (relation == rel.attribute("Id").value()) {
        entry.part = PartOfTarget(rel.attribute("Target").value());
        break;
      }
    }
    // Without relations, the parts are where every writer puts them.
    if (entry.part.empty()) entry.part = "xl/worksheets/sheet" + std::to_string(position) + ".xml";
    sheets.push_back(std::move(entry));
  }
  if (sheets.empty()) {
    status = Korv::eDataLinkNotASpreadsheet;
    message = L"the workbook has no sheets";
    return false;
  }
  return true;
}

// An empty name means the first sheet in workbook order. Otherwise case is ignored and the first
// match wins; the entry is returned as a copy.
std::optional<WorkbookSheet> FindSheet(std::vector<WorkbookSheet> const& sheets, std::wstring const& name) {
  if (name.empty()) return sheets.empty() ? std::nullopt : std::optional<WorkbookSheet>(sheets.front());
  for (WorkbookSheet const& sheet : sheets) {
    if (Util::Order(sheet.name, name, Util::kOrdinalOrder, Util::kIgnoreCase) == 0) return sheet;
  }
  return std::nullopt;
}

}  // namespace Korv::DataLinks
