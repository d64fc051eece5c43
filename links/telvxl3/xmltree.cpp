// The element tree; see xmltree.h.
#include "xmltree.h"

#include <expat.h>

namespace xlx {

namespace {

// Frees the subtrees below the children given, one node at a time: each node
// hands its own children over before it is deleted.
void releaseIteratively(std::vector<std::unique_ptr<XmlNode>> &&children) {
  // Moving the list out leaves the owner without children, so its own destruction has nothing left
  // to descend into.
  std::vector<std::unique_ptr<XmlNode>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<XmlNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto &c : node->children) pending.push_back(std::move(c));
    // The moved-from pointers are null, and the node's destructor would follow them if they stayed
    // in the list.
    node->children.clear();
  }
}

}  // namespace

// Runs for each node freed by the loop as well, but those have an empty list by then, so the
// nesting stops after one level.
XmlNode::~XmlNode() { releaseIteratively(std::move(children)); }

XmlNode &XmlNode::operator=(XmlNode &&other) noexcept {
  // Without this test a self-assignment would free the children it is about to take over.
  if (this == &other) return *this;
  releaseIteratively(std::move(children));
  kind = other.kind;
  name = std::move(other.name);
  attrs = std::move(other.attrs);
  children = std::move(other.children);
  return *this;
}

// The key must match with its prefix, unlike the element lookups. The pointer leads into attrs and
// holds only until the attributes change.
const std::string *XmlNode::attr(const std::string &key) const {
  for (const auto &a : attrs)
    if (a.first == key) return &a.second;
  return nullptr;
}

// An existing attribute keeps its place in the order; a new one goes to the end.
void XmlNode::setAttr(const std::string &key, const std::string &value) {
  for (auto &a : attrs)
    if (a.first == key) {
      a.second = value;
      return;
    }
  attrs.emplace_back(key, value);
}

void XmlNode::removeAttr(const std::string &key) {
  for (auto it = attrs.begin(); it != attrs.end(); ++it)
    if (it->first == key) {
      // Erasing invalidates the iterator, so the loop is left at once.
      attrs.erase(it);
      return;
    }
}

std::string localName(const std::string &name) {
  const auto colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The tree keeps ownership of the element returned; the pointer dies with that element.
XmlNode *XmlNode::child(const std::string &local) const {
  for (const auto &c : children)
    if (c->kind == kElement && localName(c->name) == local) return c.get();
  return nullptr;
}

std::vector<XmlNode *> XmlNode::childrenNamed(const std::string &local) const {
  std::vector<XmlNode *> out;
  for (const auto &c : children)
    if (c->kind == kElement && localName(c->name) == local) out.push_back(c.get());
  return out;
}

std::string XmlNode::text() const {
  if (kind == kText) return name;
  std::string s;
  // Depth first, children in order: the stack holds them last first.
  std::vector<const XmlNode *> stack;
  // For <a>1<b>2</b>3</a> the stack gets 3, b, 1; popping gives 1, then b puts 2 on top of 3, and
  // the result is "123".
  for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const XmlNode *n = stack.back();
    stack.pop_back();
    if (n->kind == kComment) continue;
    if (n->kind == kText) {
      s += n->name;
      continue;
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
  }
  return s;
}

void XmlNode::removeChildren(const std::string &local) {
  std::erase_if(children, [&](const std::unique_ptr<XmlNode> &c) {
    return c->kind == kElement && localName(c->name) == local;
  });
}

namespace {

// The elements whose end tag has not come yet, outermost first. The root container lies at the
// bottom, so the handlers always find a parent in back().
struct ParseState {
  std::vector<XmlNode *> open;
};

void onStart(void *data, const XML_Char *name, const XML_Char **attrs) {
  auto *st = static_cast<ParseState *>(data);
  auto node = std::make_unique<XmlNode>();
  node->name = name;
  // Expat passes names and values in turn, ended by a null.
  for (int i = 0; attrs[i] != nullptr; i += 2) node->attrs.emplace_back(attrs[i], attrs[i + 1]);
  // Taken before ownership moves to the parent. The node lives on the heap, so the pointer stays
  // good while the parent's list grows.
  XmlNode *raw = node.get();
  st->open.back()->children.push_back(std::move(node));
  st->open.push_back(raw);
}

void onEnd(void *data, const XML_Char *) { static_cast<ParseState *>(data)->open.pop_back(); }

void onText(void *data, const XML_Char *s, int len) {
  auto *st = static_cast<ParseState *>(data);
  XmlNode *parent = st->open.back();
  // Expat may deliver one run of text in several calls, for instance around entities or line ends;
  // joining them gives one text node per run.
  if (!parent->children.empty() && parent->children.back()->kind == XmlNode::kText) {
    parent->children.back()->name.append(s, static_cast<std::size_t>(len));
    return;
  }
  auto node = std::make_unique<XmlNode>();
  node->kind = XmlNode::kText;
  node->name.assign(s, static_cast<std::size_t>(len));
  parent->children.push_back(std::move(node));
}

void onComment(void *data, const XML_Char *s) {
  auto node = std::make_unique<XmlNode>();
  node->kind = XmlNode::kComment;
  node->name = s;
  static_cast<ParseState *>(data)->open.back()->children.push_back(std::move(node));
}

// In attributes a tab or line feed is written as a character reference, because a parser would
// otherwise turn it into a space. A carriage return is escaped everywhere, since line-end handling
// would make it a line feed. As an attribute, a"b<c becomes a&quot;b&lt;c.
void escape(std::string &out, const std::string &s, bool attribute) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      case '\r': out += "&#13;"; break;
      default: out.push_back(c);
    }
  }
}

// Writes a node and its subtree; open elements wait on a stack with the
// index of their next child.
void write(std::string &out, const XmlNode &top) {
  // The index is kept with each element so that the walk resumes behind the child just written.
  std::vector<std::pair<const XmlNode *, std::size_t>> open;
  const XmlNode *next = &top;
  for (;;) {
    if (next != nullptr) {
      const XmlNode &n = *next;
      next = nullptr;
      switch (n.kind) {
        case XmlNode::kText: escape(out, n.name, false); break;
        case XmlNode::kComment: out += "<!--" + n.name + "-->"; break;
        case XmlNode::kElement:
          out += '<' + n.name;
          for (const auto &a : n.attrs) {
            out += ' ' + a.first + "=\"";
            escape(out, a.second, true);
            out += '"';
          }
          if (n.children.empty()) {
            out += "/>";
          } else {
            out += '>';
            open.emplace_back(&n, 0);
          }
          break;
      }
    }
    // Reached with nothing open once the top node is complete, or at once when it is a leaf.
    if (open.empty()) return;
    auto &[element, index] = open.back();
    if (index < element->children.size()) {
      // The index moves on before the child is visited, because the child may push onto the stack
      // and make these references invalid.
      next = element->children[index++].get();
    } else {
      out += "</" + element->name + '>';
      open.pop_back();
    }
  }
}

}  // namespace

bool parseXml(const std::string &bytes, XmlNode &root, std::string *error) {
  // Drops any earlier content. The root is a nameless container; the document element becomes one
  // of its children.
  root = XmlNode{};
  ParseState st;
  st.open.push_back(&root);
  XML_Parser p = XML_ParserCreate(nullptr);
  if (p == nullptr) return false;
  XML_SetUserData(p, &st);
  XML_SetElementHandler(p, onStart, onEnd);
  XML_SetCharacterDataHandler(p, onText);
  XML_SetCommentHandler(p, onComment);
  const bool ok = XML_Parse(p, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  // The message must be fetched before the parser is freed, as the error code lives in it.
  if (!ok && error != nullptr) *error = XML_ErrorString(XML_GetErrorCode(p));
  XML_ParserFree(p);
  // Text between the declaration and the root element is not kept.
  std::erase_if(root.children, [](const std::unique_ptr<XmlNode> &c) { return c->kind == XmlNode::kText; });
  return ok;
}

std::string writeXml(const XmlNode &root) {
  // The declaration read from the input is not part of the tree, so a new one is written here, and
  // the nameless root itself is skipped.
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  for (const auto &c : root.children) write(out, *c);
  return out;
}

}  // namespace xlx
