// Loading and saving a CEditorText through the script file reader and writer.
#include <new>

#include "core/base/AtomicFile.h"
#include "core/text/EditorText.h"
#include "core/text/ScriptReader.h"
#include "core/text/ScriptWriter.h"

namespace morvane {

namespace {

// Leaves the caller's string untouched when no error output was given, so every error path can
// call it without checking.
void SetError(String* pError, String text) {
  if (pError) *pError = std::move(text);
}

}  // namespace

bool CEditorText::Load(const std::filesystem::path& path, String* pError, bool bKeepTextOnFailure) {
  // Every failure path goes through this: the current text is cleared unless the caller asked to
  // keep it, and false is returned.
  auto fail = [&](String text) {
    if (!bKeepTextOnFailure) Reset(true);
    SetError(pError, std::move(text));
    return false;
  };
  std::vector<std::unique_ptr<TLine>> lines;
  EEncoding encoding = EEncoding::Utf8;
  ELineEnd lineEnd = ELineEnd::CrLf;
  bool bReplaced = false;
  try {
    CScriptReader reader;
    if (!reader.Open(path)) return fail(reader.ErrorText());
    String text;
    for (;;) {
      const CScriptReader::EResult r = reader.ReadLine(text);
      if (r == CScriptReader::EResult::End) break;
      if (r == CScriptReader::EResult::Error) {
        lines.clear();
        return fail(reader.ErrorText());
      }
      // The reader found the file was not UTF-8 and will deliver it again from the first line, so
      // the lines decoded so far are discarded.
      if (r == CScriptReader::EResult::Restart) {
        lines.clear();
        continue;
      }
      auto line = std::make_unique<TLine>();
      line->text = std::move(text);
      // Trims strings that grew far past their length: a 100-unit line keeps a buffer of up to 133
      // units (100 + 25 + 8) and is shrunk above that.
      if (line->text.capacity() > line->text.size() + line->text.size() / 4 + 8) line->text.shrink_to_fit();
      lines.push_back(std::move(line));
      text = String();
    }
    encoding = reader.Encoding();
    lineEnd = reader.LineEnd();
    bReplaced = reader.HadOddByte();
    // An empty file returns End without any Line, so one empty line is added and the text never
    // has zero lines.
    if (lines.empty()) lines.push_back(std::make_unique<TLine>());
  } catch (const std::bad_alloc&) {
    lines.clear();
    lines.shrink_to_fit();
    return fail(u"Not enough memory to open the file.");
  }
  // The current text is replaced only after the whole file has decoded, so a failed load with
  // bKeepTextOnFailure leaves it as it was.
  Reset(false);
  m_lines = std::move(lines);
  m_encoding = encoding;
  m_lineEnd = lineEnd;
  m_bLoadReplacedBytes = bReplaced;
  Notify(nullptr, TextChange::All, 0, -1, 0);
  UpdateModified();
  OnFileBound(path);
  return true;
}

bool CEditorText::WriteFile(const std::filesystem::path& path, EEncoding encoding, std::optional<unsigned> newFileMode,
                            String* pError) const {
  CAtomicFile file;
  const bool opened = newFileMode ? file.Open(path, static_cast<mode_t>(*newFileMode)) : file.Open(path);
  if (!opened) {
    SetError(pError, file.ErrorText());
    return false;
  }
  try {
    CScriptWriter writer(encoding, m_lineEnd);
    writer.SetSink([&](std::string_view bytes) { return file.Write(bytes); });
    const std::int32_t count = GetLineCount();
    // The last line gets no line end: a file that ended with a line end was loaded with a trailing
    // empty line, so saving reproduces that line end.
    for (std::int32_t i = 0; i < count; ++i) writer.WriteLine(m_lines[i]->text, i + 1 < count);
    if (!writer.Finish()) {
      SetError(pError, file.ErrorText());
      return false;
    }
  } catch (const std::bad_alloc&) {
    SetError(pError, u"Not enough memory to save the file.");
    return false;
  }
  // The bytes are committed to the path only after the writer has flushed everything; any earlier
  // return skips the commit.
  if (!file.Commit()) {
    SetError(pError, file.ErrorText());
    return false;
  }
  return true;
}

bool CEditorText::WriteCopy(const std::filesystem::path& path, EEncoding encoding, String* pError,
                            unsigned newFileMode) const {
  return WriteFile(path, encoding, newFileMode, pError);
}

bool CEditorText::Save(const std::filesystem::path& path, bool bMarkSaved, String* pError) {
  if (!WriteFile(path, m_encoding, std::nullopt, pError)) return false;
  if (bMarkSaved) MarkSaved();
  OnFileBound(path);
  return true;
}

std::size_t CEditorText::CountLostCharacters(EEncoding encoding) const {
  // Both UTF-16 forms can hold every code unit, so nothing is counted.
  if (encoding == EEncoding::Utf16Le || encoding == EEncoding::Utf16Be) return 0;
  std::size_t lost = 0;
  auto ansi = CAnsiCodePage::Current();
  for (const auto& line : m_lines) lost += CScriptWriter::CountLost(line->text, encoding, ansi);
  return lost;
}

}  // namespace morvane
