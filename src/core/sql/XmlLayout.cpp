// The formatter's layout of XML markup: one element a line, children indented by two columns,
// text kept as it stands.
#include <expat.h>

#include "core/sql/SQLFormatter.h"

namespace morvane {

namespace {

// This is the state expat's callbacks share through the user-data pointer; out collects the
// laid-out markup.
struct TXmlState {
  String out;
  int nDepth = 0;
  bool bOpenTag = false;     // "<name ...>" written, content not yet known
  bool bHadText = false;     // the current element holds text
  String strText;            // character data waiting to be written

  // A CRLF starts every line except the first, and the indent is two blanks per depth, so depth 3
  // gives six.
  void Indent() {
    if (!out.empty()) out.append(u"\r\n");
    out.append(static_cast<std::size_t>(nDepth) * 2, u' ');
  }
  void FlushText() {
    // Text is trimmed, so white space that only separated elements disappears and "<a> x </a>"
    // becomes "<a>x</a>".
    StringView t = Trim(strText);
    if (!t.empty()) {
      if (bOpenTag) out.push_back(u'>');
      bOpenTag = false;
      for (char16_t c : t) {
        if (c == u'<') out.append(u"&lt;");
        else if (c == u'&') out.append(u"&amp;");
        else if (c == u'>') out.append(u"&gt;");
        else out.push_back(c);
      }
      // bHadText lets End put the closing tag on the same line as the text.
      bHadText = true;
    }
    strText.clear();
  }
};

// Values are written inside double quotes, so '"' is escaped here, while '>' is left as it is.
void AppendEscaped(String& out, StringView v) {
  for (char16_t c : v) {
    if (c == u'<') out.append(u"&lt;");
    else if (c == u'&') out.append(u"&amp;");
    else if (c == u'"') out.append(u"&quot;");
    else out.push_back(c);
  }
}

void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto& s = *static_cast<TXmlState*>(data);
  // The parent's text before this child is written first, then the parent's pending '>'.
  s.FlushText();
  if (s.bOpenTag) s.out.push_back(u'>');
  s.Indent();
  s.out.push_back(u'<');
  s.out.append(Utf8ToUtf16(name));
  // expat passes the attributes as name/value pairs that end with a null pointer.
  for (int i = 0; attrs[i]; i += 2) {
    s.out.push_back(u' ');
    s.out.append(Utf8ToUtf16(attrs[i]));
    s.out.append(u"=\"");
    AppendEscaped(s.out, Utf8ToUtf16(attrs[i + 1]));
    s.out.push_back(u'"');
  }
  s.bOpenTag = true;
  s.bHadText = false;
  ++s.nDepth;
}

void XMLCALL End(void* data, const XML_Char* name) {
  auto& s = *static_cast<TXmlState*>(data);
  s.FlushText();
  // The depth drops before any indent, so the closing tag lines up with its start tag.
  --s.nDepth;
  // When no content arrived since the start tag, the element closes as "<name .../>".
  if (s.bOpenTag) {
    s.out.append(u"/>");
    s.bOpenTag = false;
  } else {
    if (!s.bHadText) s.Indent();
    s.out.append(u"</").append(Utf8ToUtf16(name)).push_back(u'>');
  }
  s.bHadText = false;
}

void XMLCALL Text(void* data, const XML_Char* text, int len) {
  // expat may deliver one run of text in several pieces; they collect in strText until the next
  // event flushes them.
  static_cast<TXmlState*>(data)->strText.append(Utf8ToUtf16(std::string_view(text, static_cast<std::size_t>(len))));
}

void XMLCALL Comment(void* data, const XML_Char* text) {
  auto& s = *static_cast<TXmlState*>(data);
  s.FlushText();
  if (s.bOpenTag) s.out.push_back(u'>');
  s.bOpenTag = false;
  s.Indent();
  s.out.append(u"<!--").append(Utf8ToUtf16(text)).append(u"-->");
}

void XMLCALL Declaration(void* data, const XML_Char* version, const XML_Char* encoding, int standalone) {
  auto& s = *static_cast<TXmlState*>(data);
  s.out.append(u"<?xml version=\"").append(Utf8ToUtf16(version ? version : "1.0")).push_back(u'"');
  // The text reaches expat as UTF-8, so any declared encoding is written as UTF-8; only a
  // standalone "yes" is kept.
  if (encoding) s.out.append(u" encoding=\"UTF-8\"");
  if (standalone == 1) s.out.append(u" standalone=\"yes\"");
  s.out.append(u"?>");
}

}  // namespace

bool LooksLikeXml(StringView text) {
  StringView t = Trim(text);
  // "<?xml", "<!--" and "<root>" pass; "< a" and "<1" do not.
  return t.size() > 1 && t[0] == u'<' &&
         (t[1] == u'?' || t[1] == u'!' || (t[1] >= u'A' && t[1] <= u'Z') || (t[1] >= u'a' && t[1] <= u'z') || t[1] == u'_');
}

bool FormatXml(StringView text, String& out) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return false;
  TXmlState state;
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, Start, End);
  XML_SetCharacterDataHandler(parser, Text);
  XML_SetCommentHandler(parser, Comment);
  XML_SetXmlDeclHandler(parser, Declaration);
  // The text is UTF-16 in memory; the declaration's encoding no longer applies.
  const std::string bytes = Utf16ToUtf8(Trim(text));
  // The whole text is parsed as one final chunk, and any parse error makes the result false.
  const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK &&
                  bytes.size() < 0x7FFFFFFF;
  XML_ParserFree(parser);
  // On failure out is left untouched.
  if (!ok) return false;
  out = std::move(state.out);
  return true;
}

}  // namespace morvane
