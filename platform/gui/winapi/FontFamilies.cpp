// Font families: the service and their enumeration as the Windows interface
// offers it.

#include "FontService.h"
#include "GuiToolkit.h"
#include "Windows.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <cstring>
#include <strings.h>

namespace {

std::shared_ptr<FontService>& Installed() {
    static std::shared_ptr<FontService> service = std::make_shared<ToolkitFontService>();
    return service;
}

// The family's face name (Latin-1, as fonts are made from it); false when
// it has none: a character beyond Latin-1, or too long for a face name.
bool FaceNameOf(const std::string& utf8, char (&face)[LF_FACESIZE]) {
    const QString name = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (name.isEmpty() || name.size() > LF_FACESIZE - 1) {
        return false;
    }
    for (const QChar c : name) {
        if (c.unicode() > 0xFF || c.unicode() == 0) {
            return false;
        }
    }
    const QByteArray bytes = name.toLatin1();
    std::memset(face, 0, sizeof face);
    std::memcpy(face, bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

} // namespace

std::vector<FontFamilyInfo> ToolkitFontService::Families() {
    // The font database lives in the toolkit's application.
    EnsureGuiToolkit();
    std::vector<FontFamilyInfo> out;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family)) {
            continue;
        }
        out.push_back(FontFamilyInfo{family.toUtf8().toStdString(),
                                     QFontDatabase::isSmoothlyScalable(family)});
    }
    return out;
}

std::shared_ptr<FontService> GetFontService() {
    return Installed();
}

std::shared_ptr<FontService> SetFontService(std::shared_ptr<FontService> service) {
    std::shared_ptr<FontService> previous = Installed();
    Installed() = service ? std::move(service) : std::make_shared<ToolkitFontService>();
    return previous;
}

int EnumFontFamiliesExA(HDC, LOGFONTA* font, FONTENUMPROCA proc, LPARAM lParam, DWORD) {
    if (proc == nullptr) {
        return 0;
    }
    char wanted[LF_FACESIZE + 1] = {};
    BYTE charSet = ANSI_CHARSET;
    if (font != nullptr) {
        std::memcpy(wanted, font->lfFaceName, LF_FACESIZE);
        if (font->lfCharSet != DEFAULT_CHARSET) {
            charSet = font->lfCharSet;
        }
    }
    // The service may be replaced by a callback; the list is taken first.
    const std::vector<FontFamilyInfo> families = GetFontService()->Families();
    int answer = 1;
    for (const FontFamilyInfo& family : families) {
        ENUMLOGFONTEXA lf{};
        if (!FaceNameOf(family.name, lf.elfLogFont.lfFaceName)) {
            continue;
        }
        if (wanted[0] != 0 && strcasecmp(wanted, lf.elfLogFont.lfFaceName) != 0) {
            continue;
        }
        lf.elfLogFont.lfCharSet = charSet;
        lf.elfLogFont.lfWeight = FW_NORMAL;
        lf.elfLogFont.lfPitchAndFamily = DEFAULT_PITCH;
        std::memcpy(lf.elfFullName, lf.elfLogFont.lfFaceName, LF_FACESIZE);
        std::memcpy(lf.elfStyle, "Regular", 8);
        NEWTEXTMETRICEXA tm{};
        tm.ntmTm.tmWeight = FW_NORMAL;
        tm.ntmTm.tmCharSet = charSet;
        tm.ntmTm.tmPitchAndFamily =
            family.scalable ? static_cast<BYTE>(TMPF_TRUETYPE | TMPF_VECTOR) : BYTE{0};
        const DWORD type = family.scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
        answer = proc(&lf.elfLogFont, &tm.ntmTm, type, lParam);
        if (answer == 0) {
            break;
        }
    }
    return answer;
}
