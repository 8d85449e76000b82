#include "book/xml_walk.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parserInternals.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace book {
namespace {

// No option that loads or substitutes: see the header.
constexpr int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;
constexpr int kRecoverOptions = kXmlOptions | XML_PARSE_RECOVER | XML_PARSE_NOERROR |
                                XML_PARSE_NOWARNING;
constexpr int kHtmlOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                             HTML_PARSE_NOWARNING;

// The longest entity text that stands in for its reference: enough for any
// character or word a book defines, too little to build a bomb from.
constexpr std::size_t kMaxEntityText = 256;

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

std::string_view View(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(Chars(text));
}

// The local name of the node: an element whose prefix no namespace declares
// keeps its whole name ("fb:p"), whose part after the colon is what counts.
std::string_view LocalName(xmlTextReaderPtr reader) {
  const std::string_view name = View(xmlTextReaderConstLocalName(reader));
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct ErrorState {
  std::optional<XmlProblem> first;
  bool fatal = false;
  bool any = false;
};

void Note(ErrorState& state, const xmlError* error) {
  if (error == nullptr) return;
  state.any = true;
  if (error->level == XML_ERR_FATAL) state.fatal = true;
  if (error->level < XML_ERR_ERROR || state.first) return;
  std::string message = error->message != nullptr ? error->message : "error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  state.first = XmlProblem{message, error->line};
}

void ContextError(void* data, xmlErrorPtr error) {
  const auto* context = static_cast<xmlParserCtxtPtr>(data);
  if (context != nullptr && context->_private != nullptr) {
    Note(*static_cast<ErrorState*>(context->_private), error);
  }
}

int Size(std::span<const std::uint8_t> bytes) {
  // libxml2 takes an int; the callers keep files far below it.
  return bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(bytes.size());
}

// An entity whose text stands in for its references: internal, short, and
// free of markup.
bool IsPlainEntity(const xmlEntity* entity) {
  if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY) return false;
  const std::string_view text = View(entity->content);
  return text.size() <= kMaxEntityText && text.find_first_of("&<") == std::string_view::npos;
}

std::string_view EntityText(xmlTextReaderPtr reader) {
  xmlDocPtr doc = xmlTextReaderCurrentDoc(reader);
  if (doc == nullptr) return {};
  const xmlEntity* entity = xmlGetDocEntity(doc, xmlTextReaderConstName(reader));
  return IsPlainEntity(entity) ? View(entity->content) : std::string_view();
}

// Longer than most because it is the one loop over every node: elements
// (with the skip that Start may ask for), ends, text and entities. A skip
// reads on to the element's end rather than through xmlTextReaderNext,
// which over a tree (xmlReaderWalker) ends the walk at a last child.
int Pump(xmlTextReaderPtr reader, XmlHandler& handler) {
  int skip_depth = -1;
  int status = xmlTextReaderRead(reader);
  for (; status == 1; status = xmlTextReaderRead(reader)) {
    const int type = xmlTextReaderNodeType(reader);
    if (skip_depth >= 0) {
      if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(reader) == skip_depth) {
        skip_depth = -1;
      }
      continue;
    }
    switch (type) {
      case XML_READER_TYPE_ELEMENT: {
        const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
        const XmlElement element(reader);
        if (!handler.Start(element)) {
          if (!empty) skip_depth = xmlTextReaderDepth(reader);
        } else if (empty) {
          handler.End(element.local_name());
        }
        break;
      }
      case XML_READER_TYPE_END_ELEMENT:
        handler.End(LocalName(reader));
        break;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        handler.Text(View(xmlTextReaderConstValue(reader)));
        break;
      case XML_READER_TYPE_ENTITY_REFERENCE:
        handler.Text(EntityText(reader));
        break;
      default:
        break;
    }
  }
  return status;
}

// Walks and frees the tree; a handler's exception is thrown again once the
// reader and the tree are freed.
void WalkTree(xmlDocPtr doc, XmlHandler& handler) {
  if (doc == nullptr) return;
  std::exception_ptr failure;
  xmlTextReaderPtr reader = xmlReaderWalker(doc);
  if (reader != nullptr) {
    try {
      (void)Pump(reader, handler);
    } catch (...) {
      failure = std::current_exception();
    }
    xmlFreeTextReader(reader);
  }
  xmlFreeDoc(doc);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::string_view XmlElement::local_name() const {
  return reader_ != nullptr ? LocalName(reader_) : local_name_;
}

std::string XmlElement::Attribute(const char* qualified, const char* local) const {
  if (reader_ == nullptr) {
    const std::string_view want(qualified);
    for (int i = 0; i < count_; ++i) {
      const unsigned char* const* a = attributes_ + 5 * i;
      const std::string_view name = View(a[0]);
      const std::string_view prefix = View(a[1]);
      const bool match = prefix.empty() ? name == want
                                        : want.size() == prefix.size() + 1 + name.size() &&
                                              want.starts_with(prefix) && want[prefix.size()] == ':' &&
                                              want.ends_with(name);
      if (match || (local != nullptr && name == local)) {
        return std::string(Chars(a[3]), static_cast<std::size_t>(a[4] - a[3]));
      }
    }
    return {};
  }
  xmlChar* value = xmlTextReaderGetAttribute(reader_, reinterpret_cast<const xmlChar*>(qualified));
  if (value == nullptr && local != nullptr && xmlTextReaderHasAttributes(reader_) == 1) {
    // Any namespace: walk the attributes for the local name.
    if (xmlTextReaderMoveToFirstAttribute(reader_) == 1) {
      do {
        if (LocalName(reader_) == local) {
          value = xmlTextReaderValue(reader_);
          break;
        }
      } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
      xmlTextReaderMoveToElement(reader_);
    }
  }
  if (value == nullptr) return {};
  std::string text(Chars(value));
  xmlFree(value);
  return text;
}

namespace {

// The SAX2 walk's state, reached from the parser context that every
// callback is handed (libxml2's own SAX2 entity callbacks need that context).
struct SaxWalk {
  XmlHandler* handler = nullptr;
  xmlParserCtxtPtr parser = nullptr;  // the document's; entities are checked in others
  ErrorState errors;
  int skip_depth = -1;  // the depth of an element being skipped, or -1
  int depth = 0;
  // A handler's exception never crosses libxml2's C frames: it is kept, the
  // parser stopped, and it is thrown again once the parser is freed.
  std::exception_ptr failure;
};

SaxWalk& WalkOf(void* context) {
  return *static_cast<SaxWalk*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// libxml2 checks an entity's text, at its first reference, in a parser
// context of its own that calls the same callbacks: what they hand there is
// not the document's (SaxReference hands it, at every reference).
bool InDocument(void* context) {
  const SaxWalk& walk = WalkOf(context);
  return walk.parser == context && !walk.failure;
}

template <typename Call>
void Guarded(void* context, Call call) {
  SaxWalk& walk = WalkOf(context);
  try {
    call();
  } catch (...) {
    walk.failure = std::current_exception();
    xmlStopParser(walk.parser);
  }
}

std::string_view StripPrefix(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void SaxStart(void* context, const xmlChar* local, const xmlChar*, const xmlChar*, int,
              const xmlChar**, int count, int, const xmlChar** attributes) {
  if (!InDocument(context)) return;
  SaxWalk& walk = WalkOf(context);
  ++walk.depth;
  if (walk.skip_depth >= 0) return;
  const XmlElement element(StripPrefix(View(local)), attributes, count);
  Guarded(context, [&] {
    if (!walk.handler->Start(element)) walk.skip_depth = walk.depth;
  });
}

void SaxEnd(void* context, const xmlChar* local, const xmlChar*, const xmlChar*) {
  if (!InDocument(context)) return;
  SaxWalk& walk = WalkOf(context);
  const int depth = walk.depth--;
  if (walk.skip_depth >= 0) {
    if (depth == walk.skip_depth) walk.skip_depth = -1;
    return;
  }
  Guarded(context, [&] { walk.handler->End(StripPrefix(View(local))); });
}

void SaxText(void* context, const xmlChar* text, int size) {
  if (!InDocument(context)) return;
  SaxWalk& walk = WalkOf(context);
  if (walk.skip_depth >= 0 || size <= 0) return;
  Guarded(context, [&] { walk.handler->Text({Chars(text), static_cast<std::size_t>(size)}); });
}

// A reference to a declared entity, which is never substituted: its text
// stands in when it is short and plain (as EntityText above).
void SaxReference(void* context, const xmlChar* name) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  if (!InDocument(context)) return;
  SaxWalk& walk = WalkOf(context);
  if (walk.skip_depth >= 0 || parser->myDoc == nullptr) return;
  const xmlEntity* entity = xmlGetDocEntity(parser->myDoc, name);
  if (!IsPlainEntity(entity)) return;
  Guarded(context, [&] { walk.handler->Text(View(entity->content)); });
}

void SaxError(void* context, xmlErrorPtr error) { Note(WalkOf(context).errors, error); }

// The XML parse of an XHTML document: its errors, and where its root
// element's start tag begins, if the parser got that far.
struct XhtmlProbe {
  ErrorState errors;
  std::span<const std::uint8_t> bytes;
  std::optional<std::size_t> root;
  // The internal subset's short plain entities (as EntityText reads them),
  // which the HTML parser does not know: name, text in UTF-8.
  std::map<std::string, std::string, std::less<>> entities;
};

void KeepEntity(void* payload, void* data, const xmlChar* name) {
  const auto* entity = static_cast<const xmlEntity*>(payload);
  if (IsPlainEntity(entity)) {
    static_cast<XhtmlProbe*>(data)->entities.emplace(Chars(name), Chars(entity->content));
  }
}

XhtmlProbe& ProbeOf(void* context) {
  return *static_cast<XhtmlProbe*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void ProbeError(void* context, xmlErrorPtr error) {
  if (context != nullptr) Note(ProbeOf(context).errors, error);
}

// The tree is built as usual; the first start tag's '<' is found back from
// where the parser stands, inside the tag (a well-formed tag holds no other
// '<'). Only the document's own elements count, not an entity's.
void ProbeStart(void* context, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri,
                int namespace_count, const xmlChar** namespaces, int attribute_count,
                int defaulted, const xmlChar** attributes) {
  XhtmlProbe& probe = ProbeOf(context);
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  if (!probe.root && parser->inputNr == 1) {
    const long consumed = xmlByteConsumed(parser);
    if (consumed > 0) {
      std::size_t at = std::min(static_cast<std::size_t>(consumed), probe.bytes.size());
      while (at > 0 && probe.bytes[at - 1] != '<') --at;
      if (at > 0) probe.root = at - 1;
    }
    const xmlDtd* subset = parser->myDoc != nullptr ? parser->myDoc->intSubset : nullptr;
    if (subset != nullptr && subset->entities != nullptr) {
      xmlHashScan(static_cast<xmlHashTablePtr>(subset->entities), KeepEntity, &probe);
    }
  }
  xmlSAX2StartElementNs(context, local, prefix, uri, namespace_count, namespaces, attribute_count,
                        defaulted, attributes);
}

bool IsNameEnd(std::uint8_t c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the HTML parser is to begin: at the root element, so that nothing of
// the prolog (a declaration, a DOCTYPE with an internal subset, comments,
// processing instructions, which that parser knows only in their simplest
// forms and otherwise shows as text) can reach the text. The XML parser
// found the root when the prolog was sound; a prolog it failed on is passed
// up to the first <html> tag, if there is one.
std::size_t RootStart(const XhtmlProbe& probe) {
  if (probe.root) return *probe.root;
  const std::span<const std::uint8_t> bytes = probe.bytes;
  constexpr std::string_view kTag = "<html";
  for (std::size_t at = 0; at + kTag.size() < bytes.size(); ++at) {
    if (bytes[at] != '<') continue;
    std::size_t k = 1;
    while (k < kTag.size() && (bytes[at + k] | 0x20) == kTag[k]) ++k;
    if (k == kTag.size() && IsNameEnd(bytes[at + k])) return at;
  }
  return 0;
}

// The document with each reference to an entity of the internal subset
// made character references, which the HTML parser reads in any encoding
// (it would show "&name;" as text); nullopt when there is none.
std::optional<std::vector<std::uint8_t>> WithEntitiesSpelt(std::span<const std::uint8_t> bytes,
                                                           const XhtmlProbe& probe) {
  if (probe.entities.empty()) return std::nullopt;
  constexpr std::size_t kLongestName = 64;
  const auto is_name = [](std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || c >= 0x80;
  };
  std::vector<std::uint8_t> out;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != '&') continue;
    std::size_t end = at + 1;
    while (end < bytes.size() && end - at <= kLongestName && is_name(bytes[end])) ++end;
    if (end == bytes.size() || bytes[end] != ';' || end == at + 1) continue;
    const std::string_view name(reinterpret_cast<const char*>(bytes.data() + at + 1), end - at - 1);
    const auto found = probe.entities.find(name);
    if (found == probe.entities.end()) continue;
    if (out.empty()) out.reserve(bytes.size() + 64);
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied),
               bytes.begin() + static_cast<std::ptrdiff_t>(at));
    const auto* text = reinterpret_cast<const xmlChar*>(found->second.data());
    int left = static_cast<int>(found->second.size());
    while (left > 0) {
      int length = left;
      const int code = xmlGetUTF8Char(text, &length);
      if (code < 0 || length <= 0) break;
      const std::string reference = "&#" + std::to_string(code) + ";";
      out.insert(out.end(), reference.begin(), reference.end());
      text += length;
      left -= length;
    }
    copied = end + 1;
    at = end;
  }
  if (copied == 0) return std::nullopt;
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied), bytes.end());
  return out;
}

}  // namespace

std::optional<XmlProblem> WalkXml(std::span<const std::uint8_t> bytes, XmlHandler& handler) {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = SaxStart;
  sax.endElementNs = SaxEnd;
  sax.characters = SaxText;
  sax.cdataBlock = SaxText;
  sax.ignorableWhitespace = SaxText;
  sax.reference = SaxReference;
  sax.serror = SaxError;
  // The internal subset's entities are kept, so that references to them are
  // checked (loops and bombs stop the parse) and short ones read.
  sax.startDocument = xmlSAX2StartDocument;
  sax.internalSubset = xmlSAX2InternalSubset;
  sax.entityDecl = xmlSAX2EntityDecl;
  sax.getEntity = xmlSAX2GetEntity;
  sax.getParameterEntity = xmlSAX2GetParameterEntity;
  SaxWalk walk;
  walk.handler = &handler;
  // A push parser fed a piece at a time holds only the piece it is in, not
  // a copy of the whole book (as a memory parser would).
  xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (parser == nullptr) return XmlProblem{"the document cannot be read", 0};
  parser->_private = &walk;
  walk.parser = parser;
  (void)xmlCtxtUseOptions(parser, kXmlOptions);
  constexpr std::size_t kPiece = 1 << 16;
  std::size_t at = 0;
  do {
    const std::size_t size = std::min(kPiece, bytes.size() - at);
    const bool last = at + size == bytes.size();
    (void)xmlParseChunk(parser, reinterpret_cast<const char*>(bytes.data() + at),
                        static_cast<int>(size), last ? 1 : 0);
    at += size;
  } while (at < bytes.size() && parser->disableSAX == 0 && !walk.failure);
  const bool well_formed = parser->wellFormed == 1;
  if (parser->myDoc != nullptr) xmlFreeDoc(parser->myDoc);
  parser->myDoc = nullptr;
  xmlFreeParserCtxt(parser);
  if (walk.failure) std::rethrow_exception(walk.failure);
  if (!well_formed || walk.errors.fatal) {
    return walk.errors.first ? *walk.errors.first : XmlProblem{"the document is not well-formed", 0};
  }
  return std::nullopt;
}

std::optional<XmlProblem> WalkRecoveredXml(std::span<const std::uint8_t> bytes,
                                           XmlHandler& handler) {
  ErrorState state;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return XmlProblem{"out of memory", 0};
  context->_private = &state;
  context->sax->serror = ContextError;
  xmlDocPtr doc = xmlCtxtReadMemory(context, reinterpret_cast<const char*>(bytes.data()),
                                    Size(bytes), nullptr, nullptr, kRecoverOptions);
  xmlFreeParserCtxt(context);
  WalkTree(doc, handler);
  return state.first;
}

void WalkXhtml(std::span<const std::uint8_t> bytes, XmlHandler& handler) {
  XhtmlProbe probe;
  probe.bytes = bytes;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return;
  context->_private = &probe;
  context->sax->serror = ProbeError;
  context->sax->startElementNs = ProbeStart;
  xmlDocPtr xml = xmlCtxtReadMemory(context, reinterpret_cast<const char*>(bytes.data()),
                                    Size(bytes), nullptr, nullptr, kXmlOptions);
  // The encoding the XML declaration named, which the HTML parser would not
  // see once the prolog is cut away (and does not read from it anyway).
  std::string declared;
  if (context->encoding != nullptr) {
    declared = Chars(context->encoding);
  } else if (context->input != nullptr && context->input->encoding != nullptr) {
    declared = Chars(context->input->encoding);  // where a failed parse leaves it
  }
  xmlFreeParserCtxt(context);
  if (xml != nullptr && !probe.errors.any) {
    WalkTree(xml, handler);
    return;
  }
  if (xml != nullptr) xmlFreeDoc(xml);
  std::span<const std::uint8_t> from_root = bytes.subspan(RootStart(probe));
  const std::optional<std::vector<std::uint8_t>> spelt = WithEntitiesSpelt(from_root, probe);
  if (spelt) from_root = *spelt;
  const std::string encoding = declared.empty() ? std::string("UTF-8") : declared;
  xmlDocPtr doc = htmlReadMemory(reinterpret_cast<const char*>(from_root.data()), Size(from_root),
                                 nullptr, encoding.c_str(), kHtmlOptions);
  WalkTree(doc, handler);
}

std::optional<std::string> RootElementName(std::span<const std::uint8_t> bytes) {
  // A push parser with one SAX callback, which stops at the first start tag:
  // a document damaged further on still shows its root.
  struct Found {
    std::optional<std::string> name;
  } found;
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = [](void* context, const xmlChar* local, const xmlChar*, const xmlChar*, int,
                          const xmlChar**, int, int, const xmlChar**) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    std::string_view name = View(local);
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
      name = name.substr(colon + 1);
    }
    static_cast<Found*>(parser->_private)->name = std::string(name);
    xmlStopParser(parser);
  };
  sax.serror = [](void*, xmlErrorPtr) {};
  xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (parser == nullptr) return std::nullopt;
  parser->_private = &found;
  (void)xmlCtxtUseOptions(parser, kXmlOptions);
  // Pieces, so that a long plain text is given up on at its first error.
  constexpr std::size_t kPiece = 4096;
  for (std::size_t at = 0; at < bytes.size() && !found.name && parser->disableSAX == 0 &&
                           parser->wellFormed == 1;
       at += kPiece) {
    const std::size_t size = std::min(kPiece, bytes.size() - at);
    const bool last = at + size == bytes.size();
    (void)xmlParseChunk(parser, reinterpret_cast<const char*>(bytes.data() + at),
                        static_cast<int>(size), last ? 1 : 0);
  }
  // Entity declarations make the parser keep a document of its own.
  if (parser->myDoc != nullptr) xmlFreeDoc(parser->myDoc);
  parser->myDoc = nullptr;
  xmlFreeParserCtxt(parser);
  return found.name;
}

}  // namespace book
