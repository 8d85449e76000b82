#include "book/xml_walk.h"

#include <libxml/HTMLparser.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cstring>
#include <limits>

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

void ReaderError(void* data, xmlErrorPtr error) { Note(*static_cast<ErrorState*>(data), error); }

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

std::string_view EntityText(xmlTextReaderPtr reader) {
  xmlDocPtr doc = xmlTextReaderCurrentDoc(reader);
  if (doc == nullptr) return {};
  const xmlEntity* entity = xmlGetDocEntity(doc, xmlTextReaderConstName(reader));
  if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY) return {};
  const std::string_view text = View(entity->content);
  if (text.size() > kMaxEntityText || text.find_first_of("&<") != std::string_view::npos) return {};
  return text;
}

// Longer than most because it is the one loop over every node: elements
// (with the skip that Start may ask for), ends, text and entities.
int Pump(xmlTextReaderPtr reader, XmlHandler& handler) {
  int status = xmlTextReaderRead(reader);
  while (status == 1) {
    switch (xmlTextReaderNodeType(reader)) {
      case XML_READER_TYPE_ELEMENT: {
        const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
        const XmlElement element(reader);
        if (!handler.Start(element)) {
          if (!empty) {
            status = xmlTextReaderNext(reader);
            continue;
          }
        } else if (empty) {
          handler.End(element.local_name());
        }
        break;
      }
      case XML_READER_TYPE_END_ELEMENT:
        handler.End(View(xmlTextReaderConstLocalName(reader)));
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
    status = xmlTextReaderRead(reader);
  }
  return status;
}

void WalkTree(xmlDocPtr doc, XmlHandler& handler) {
  if (doc == nullptr) return;
  xmlTextReaderPtr reader = xmlReaderWalker(doc);
  if (reader != nullptr) {
    (void)Pump(reader, handler);
    xmlFreeTextReader(reader);
  }
  xmlFreeDoc(doc);
}

}  // namespace

std::string_view XmlElement::local_name() const {
  return View(xmlTextReaderConstLocalName(reader_));
}

std::string XmlElement::Attribute(const char* qualified, const char* local) const {
  xmlChar* value = xmlTextReaderGetAttribute(reader_, reinterpret_cast<const xmlChar*>(qualified));
  if (value == nullptr && local != nullptr && xmlTextReaderHasAttributes(reader_) == 1) {
    // Any namespace: walk the attributes for the local name.
    if (xmlTextReaderMoveToFirstAttribute(reader_) == 1) {
      do {
        if (View(xmlTextReaderConstLocalName(reader_)) == local) {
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

std::optional<XmlProblem> WalkXml(std::span<const std::uint8_t> bytes, XmlHandler& handler) {
  ErrorState state;
  xmlTextReaderPtr reader = xmlReaderForMemory(reinterpret_cast<const char*>(bytes.data()),
                                               Size(bytes), nullptr, nullptr, kXmlOptions);
  if (reader == nullptr) return XmlProblem{"the document cannot be read", 0};
  xmlTextReaderSetStructuredErrorHandler(reader, ReaderError, &state);
  const int status = Pump(reader, handler);
  xmlFreeTextReader(reader);
  if (status < 0 || state.fatal) {
    return state.first ? *state.first : XmlProblem{"the document ends too soon", 0};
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
  ErrorState state;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return;
  context->_private = &state;
  context->sax->serror = ContextError;
  xmlDocPtr xml = xmlCtxtReadMemory(context, reinterpret_cast<const char*>(bytes.data()),
                                    Size(bytes), nullptr, nullptr, kXmlOptions);
  xmlFreeParserCtxt(context);
  if (xml != nullptr && !state.any) {
    WalkTree(xml, handler);
    return;
  }
  if (xml != nullptr) xmlFreeDoc(xml);
  xmlDocPtr doc = htmlReadMemory(reinterpret_cast<const char*>(bytes.data()), Size(bytes), nullptr,
                                 "UTF-8", kHtmlOptions);
  WalkTree(doc, handler);
}

std::optional<std::string> RootElementName(std::span<const std::uint8_t> bytes) {
  ErrorState state;
  xmlTextReaderPtr reader = xmlReaderForMemory(reinterpret_cast<const char*>(bytes.data()),
                                               Size(bytes), nullptr, nullptr, kXmlOptions);
  if (reader == nullptr) return std::nullopt;
  xmlTextReaderSetStructuredErrorHandler(reader, ReaderError, &state);
  std::optional<std::string> name;
  while (xmlTextReaderRead(reader) == 1) {
    if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) {
      name = std::string(View(xmlTextReaderConstLocalName(reader)));
      break;
    }
  }
  xmlFreeTextReader(reader);
  return name;
}

}  // namespace book
