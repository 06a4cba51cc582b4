/*
 * Names backup files for open scripts and plans their recovery at start-up. BackupFileName builds
 * a safe form of the document's name, adds a '~' and a 16-digit hex hash of the absolute path for
 * saved documents, then the backup suffix; BackupDocumentName strips suffix and tag again to get
 * the title back. PlanRecovery lists the matching regular files of the backup folder, and after
 * each load FinishRecoveryItem decides whether that file is deleted.
 */
#include "core/app/Recovery.h"

#include <algorithm>
#include <system_error>

#include "core/base/Files.h"
#include "core/base/Format.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// The tag separating a saved script's name from the hash of its folder.
constexpr char16_t kTagMark = u'~';
// The tag is always exactly this many lower-case hex digits, because BackupFileName prints it with
// %016llx; BackupDocumentName depends on that fixed width to find it.
constexpr std::size_t kTagDigits = 16;

// 64-bit FNV-1a over the bytes: the same path always gives the same tag, so a script saved again
// from the same place maps to the same backup file.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

// Only lower-case letters count, matching the %x output used when the tag is written.
bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }

bool EndsWith(StringView text, StringView tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Replaces '/' and NUL, the two characters a Linux file name cannot hold; an empty name, "." or
// ".." gets a leading underscore ("" -> "_", ".." -> "_..") so the result never names the folder
// itself or its parent.
String SafeName(StringView name) {
  String out;
  for (char16_t c : name) out.push_back(c == u'/' || c == 0 ? u'_' : c);
  if (out.empty() || out == u"." || out == u"..") {
    String prefixed(1, u'_');
    prefixed += out;
    return prefixed;
  }
  return out;
}

}  // namespace

fs::path DefaultBackupFolder() { return UserStateHome() / "morvane" / "backup"; }

String BackupFileName(StringView title, const fs::path& path) {
  String name;
  if (path.empty()) {
    name = SafeName(title);
  } else {
    name = SafeName(Utf8ToUtf16(path.filename().string()));
    // Hashing the absolute, lexically normalised path gives "dir/../a.sql" and "a.sql" in the same
    // working folder the same tag; symbolic links are not resolved.
    const std::string full = fs::absolute(path).lexically_normal().string();
    name += Format(u"%c%016llx", kTagMark, static_cast<unsigned long long>(Fnv1a(full)));
  }
  name += kBackupSuffix;
  return name;
}

String BackupDocumentName(StringView fileName) {
  StringView name = fileName;
  if (EndsWith(name, kBackupSuffix)) name = name.substr(0, name.size() - kBackupSuffix.size());
  // The tag is removed only when exactly 16 hex digits follow a '~' and something precedes it, so
  // "x~abc" stays whole; "a.sql~3f2a9c0d11e4b7a8" (22 characters) has '~' at index 5 and becomes
  // "a.sql".
  if (name.size() > kTagDigits + 1 && name[name.size() - kTagDigits - 1] == kTagMark &&
      std::all_of(name.end() - static_cast<std::ptrdiff_t>(kTagDigits), name.end(), IsHexDigit)) {
    name = name.substr(0, name.size() - kTagDigits - 1);
  }
  return String(name);
}

std::vector<TRecoveryItem> PlanRecovery(const fs::path& folder) {
  std::vector<TRecoveryItem> items;
  std::error_code ec;
  // An error opening or advancing the iterator ends the loop without reporting, so a missing or
  // unreadable folder gives an empty plan.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const String name = Utf8ToUtf16(it->path().filename().string());
    // A file named only the suffix would get an empty title, so it is skipped.
    if (!EndsWith(name, kBackupSuffix) || name.size() == kBackupSuffix.size()) continue;
    std::error_code ec2;
    if (!it->is_regular_file(ec2)) continue;
    TRecoveryItem item;
    item.file = it->path();
    item.strTitle = BackupDocumentName(name);
    item.strTitle += kRecoveredSuffix;
    const auto size = fs::file_size(it->path(), ec2);
    // When the size cannot be read the backup counts as not empty, so it is kept unless loading
    // succeeds.
    item.bEmpty = !ec2 && size == 0;
    items.push_back(std::move(item));
  }
  // Directory order is unspecified; sorting by file name gives a stable order.
  std::sort(items.begin(), items.end(),
            [](const TRecoveryItem& a, const TRecoveryItem& b) { return a.file.filename() < b.file.filename(); });
  return items;
}

bool FinishRecoveryItem(const TRecoveryItem& item, bool bLoaded, String* pError) {
  // A backup is deleted only when it was loaded or is empty. The result is false only when that
  // removal fails, and the message is stored only when pError is given.
  if (!bLoaded && !item.bEmpty) return true;  // kept for the user
  std::error_code ec;
  fs::remove(item.file, ec);
  if (ec && pError) *pError = Utf8ToUtf16(ec.message());
  return !ec;
}

}  // namespace morvane
