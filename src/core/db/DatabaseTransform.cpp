// The formatter's entry on the database object.
#include "core/db/DatabaseBase.h"
#include "core/sql/SQLFormatter.h"

namespace morvane {

bool CDatabaseBase::TransformSQL(String& text, int type) const { return ::morvane::TransformSQL(text, type, Options()); }

}  // namespace morvane
