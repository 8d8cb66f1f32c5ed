#include "Locale.h"

#include "SysUtils.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace {

// The name POSIX gives the numeric category: the first of these that is set
// and not empty.
const char* NumericLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            return value;
        }
    }
    return nullptr;
}

char DecimalSeparatorOf(const char* localeName) {
    if (!localeName) {
        return '.';
    }
    // A locale object of our own leaves the process locale and other threads
    // untouched.
    const locale_t loc = newlocale(LC_NUMERIC_MASK, localeName, static_cast<locale_t>(nullptr));
    if (!loc) {
        return '.';
    }
    char separator = '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    if (radix && radix[0] != '\0' && radix[1] == '\0') {
        separator = radix[0];
    }
    freelocale(loc);
    return separator;
}

} // namespace

void InitFormatSettingsFromEnvironment() {
    FormatSettings.DecimalSeparator = DecimalSeparatorOf(NumericLocaleName());
}

void ResetNumericLocaleToC() {
    std::setlocale(LC_NUMERIC, "C");
}
