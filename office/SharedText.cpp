// The texts that the formats of many cells share.

#include "office/Workbook_p.h"

#include "platform/rtl/Utf8.h"

namespace office {

TSharedText::TSharedText(std::string text) {
    const WideString wide = Utf8DecodeWide(AnsiString(text));
    body_ = std::make_shared<const TBody>(TBody{std::move(text), Variant(wide)});
}

const Variant& TSharedText::Wide() const {
    static const Variant empty{WideString()};
    return body_ ? body_->wide : empty;
}

const std::string& TSharedText::Empty() {
    static const std::string empty;
    return empty;
}

TSharedText TSheet::SharedText(std::string text) {
    constexpr std::size_t kRecent = 8;
    for (const TSharedText* known : {&GeneralFormat(), &DefaultFontName()}) {
        if (*known == text)
            return *known;
    }
    for (const TSharedText& known : recentTexts) {
        if (known == text)
            return known;
    }
    TSharedText made(std::move(text));
    if (recentTexts.size() < kRecent) {
        recentTexts.push_back(made);
    } else {
        recentTexts[nextRecentText] = made;
        nextRecentText = (nextRecentText + 1) % kRecent;
    }
    return made;
}

const TSharedText& GeneralFormat() {
    static const TSharedText text("General");
    return text;
}

const TSharedText& DayFormat() {
    static const TSharedText text("dd/mm/yyyy");
    return text;
}

const TSharedText& TimeFormat() {
    static const TSharedText text("hh:mm:ss");
    return text;
}

const TSharedText& DefaultFontName() {
    static const TSharedText text("Calibri");
    return text;
}

} // namespace office
