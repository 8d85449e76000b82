// One walk over an XML or HTML document through libxml2's xmlTextReader,
// streaming from memory or over a tree that a recovering parser built, and
// handing its elements and text to a handler.
//
// Safety: documents are read without XML_PARSE_NOENT, XML_PARSE_DTDLOAD or
// XML_PARSE_DTDATTR, and with XML_PARSE_NONET, so that no external entity or
// DTD is ever fetched. An entity reference stands for the entity's text only
// when the entity is internal, its text short and free of markup; anything
// else becomes nothing, so an expansion bomb stays a few bytes. libxml2
// refuses documents nested deeper than its own limit (no XML_PARSE_HUGE).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct _xmlTextReader;
struct _xmlDoc;

namespace book {

// An element as the handler sees it: its local name and its attributes.
class XmlElement {
 public:
  // An element of a reader, or one that SAX2's startElementNs gives: its
  // local name and attributes as five pointers each (local name, prefix,
  // namespace, value, value end).
  explicit XmlElement(_xmlTextReader* reader) : reader_(reader) {}
  XmlElement(std::string_view local_name, const unsigned char** attributes, int count)
      : local_name_(local_name), attributes_(attributes), count_(count) {}
  [[nodiscard]] std::string_view local_name() const;
  // The attribute of that qualified name ("l:href", "epub:type") or, failing
  // that, of that local name in any namespace; empty when absent.
  [[nodiscard]] std::string Attribute(const char* qualified, const char* local = nullptr) const;

 private:
  _xmlTextReader* reader_ = nullptr;
  std::string_view local_name_;
  const unsigned char** attributes_ = nullptr;
  int count_ = 0;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // false: the element and all it holds are skipped, and End is not called.
  virtual bool Start(const XmlElement& element) = 0;
  virtual void End(std::string_view local_name) = 0;
  // Text, CDATA and the text of a short internal entity; white space too.
  virtual void Text(std::string_view text) = 0;
};

// The first error the walk met: libxml2's message (without its line end)
// and the line it names.
struct XmlProblem {
  std::string message;
  int line = 0;
};

// Streams the document in `bytes` (encoding from its declaration) to the
// handler through SAX2, which reads the text where it lies instead of
// building nodes. Returns the first fatal error, if one stopped the walk;
// a reference to an entity the document declares is one too (SAX is given
// no entity table), so such books go to the recovering parser, which reads
// short internal entities.
[[nodiscard]] std::optional<XmlProblem> WalkXml(std::span<const std::uint8_t> bytes,
                                                XmlHandler& handler);

// Parses with libxml2's recovering XML parser and walks what it made; the
// first error it met is returned for the console. Empty document: the walk
// hands nothing and the error says so.
std::optional<XmlProblem> WalkRecoveredXml(std::span<const std::uint8_t> bytes,
                                           XmlHandler& handler);

// An XHTML document: parsed as XML, or, when the XML parser meets any error
// (real files carry HTML's named entities without a DOCTYPE that defines
// them), with libxml2's HTML parser, which recovers from anything and knows
// those entities; then walked. UTF-8 unless the XML declaration names
// another encoding. The HTML parser is given the document from its root
// element on (where the XML parser found it, else the first <html> tag), so
// that no text of the prolog (declarations, a DOCTYPE with its internal
// subset, comments, processing instructions) reaches the handler; the
// internal subset's short plain entities (as above) are spelt out as
// character references for it, which it would show as "&name;".
void WalkXhtml(std::span<const std::uint8_t> bytes, XmlHandler& handler);

// The local name of the first element, if the document starts as XML.
[[nodiscard]] std::optional<std::string> RootElementName(std::span<const std::uint8_t> bytes);

}  // namespace book
