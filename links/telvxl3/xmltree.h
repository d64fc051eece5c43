// A small element tree over expat for the parts of a workbook that are
// changed: read whole, edited, written back. Names keep their prefixes and
// namespace declarations stay ordinary attributes, so a part comes back
// with the namespaces and attributes it had.
#ifndef TELVXL3_XMLTREE_H
#define TELVXL3_XMLTREE_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xlx {

struct XmlNode {
  enum Kind { kElement, kText, kComment } kind = kElement;
  std::string name;  // element name with its prefix; the text of a text or comment
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<std::unique_ptr<XmlNode>> children;

  // A part may nest elements a million deep: a tree is freed, read and
  // written without recursion, so its depth never reaches the stack.
  XmlNode() = default;
  XmlNode(XmlNode &&) = default;
  XmlNode &operator=(XmlNode &&other) noexcept;
  ~XmlNode();

  const std::string *attr(const std::string &key) const;
  void setAttr(const std::string &key, const std::string &value);
  void removeAttr(const std::string &key);
  // The first child element of that local name (prefix ignored), or null.
  XmlNode *child(const std::string &local) const;
  // Every child element of that local name.
  std::vector<XmlNode *> childrenNamed(const std::string &local) const;
  // The concatenated text of this node and its descendants.
  std::string text() const;
  void removeChildren(const std::string &local);
};

// The local part of an element name ("x:row" -> "row").
std::string localName(const std::string &name);

// Parses a part; false (and *error) when it is not well-formed XML.
bool parseXml(const std::string &bytes, XmlNode &root, std::string *error);
// Writes the tree with an XML declaration.
std::string writeXml(const XmlNode &root);

}  // namespace xlx

#endif
