#include "viewer/ParametersPage.h"

#include "platform/rtl/FileUtils.h"

#include "BasePack/DataFile/DataAwareTypes.h"
#include "BasePack/Views/KZZuroRova.h"

#include <cstdio>
#include <cstring>

namespace {

// The lines of an equipment block: label, tab, value.
constexpr TDataAwareTypes EquipmentIds[] = {DAT::szIUTManufacturer, DAT::szIUTModel,
                                            DAT::szIUTSerialNo, DAT::szIUTType};

} // namespace

AnsiString YAxisFormatFor(int width, int precision) {
    if (width < 0 || width > YAxisWidthLimit || precision < 0 || precision > YAxisPrecisionLimit) {
        return "0";
    }
    return AnsiString::Format("%%0%d.%df", width, precision);
}

void BuildParametersPage(TParametersPage* page) {
    page->SetName("ParametersPage");
    page->SetAlign(alClient);

    page->RichEdit1 = new TRichEdit(page);
    page->RichEdit1->SetName("RichEdit1");
    page->RichEdit1->SetParent(page);
    page->RichEdit1->SetAlign(alClient);
    page->RichEdit1->SetScrollBars(ssBoth);
    page->RichEdit1->SetParentFont(false);
    page->RichEdit1->GetFont()->SetName("MS Sans Serif");
    page->RichEdit1->GetFont()->SetHeight(-11);
}

TParametersPage::TParametersPage(TComponent* owner) : TFrame(owner) {
    BuildParametersPage(this);
}

void TParametersPage::ShowParameters(TParameter parameters) {
    // The suite keeps most values in the set's nodes: the merged view finds
    // them wherever they are.
    const TParameter merged = parameters.ReturnAllMerged();
    if (merged.Isvalid(DAT::xyzOutputPointsArray)) {
        merged.GetParameter(DAT::xyzOutputPointsArray, outputPoints_);
        AnsiString format = "0";
        if (merged.IsEqual(DAT::bUseYWidthPrecision, true)) {
            format = YAxisFormatFor(merged.GetIParameter(DAT::iYAxisWidth, 0),
                                    merged.GetIParameter(DAT::iYAxisPrecision, 0));
        }
        // Cut to what the buffer holds with its terminator.
        std::snprintf(szGlobalYAxisFormat, sizeof szGlobalYAxisFormat, "%s", format.c_str());
    }

    // The page fills its frame whatever the text's height: asking for that
    // height after every line would lay the text out line by line, where
    // otherwise it is laid out once, when the page is seen.
    const HWND rich = RichEdit1->GetHandle();
    SendMessageA(rich, EM_SETEVENTMASK, 0,
                 SendMessageA(rich, EM_GETEVENTMASK, 0, 0) &
                     ~static_cast<LPARAM>(ENM_REQUESTRESIZE));

    TParaAttributes* paragraph = RichEdit1->GetParagraph();
    paragraph->SetTabCount(1);
    paragraph->SetTab(0, 72);
    TStrings* lines = RichEdit1->GetLines();
    lines->Clear();

    // Throws for a set without a test method: such a file is not shown.
    const AnsiString title = parameters.GetASParameter(DAT::szTestMethod);
    SetParagraphStyle(0);
    lines->Add(title);

    SetParagraphStyle(1);
    lines->Add(AnsiString("FileName:  ") + ExtractFileName(fileName_));
    lines->Add("");
    lines->Add("");

    const int items = parameters.GetPAPSize(DAT::paEquipmentList);
    for (int i = 0; i < items; ++i) {
        TParameter item;
        parameters.GetPAParameter(DAT::paEquipmentList, item, i);
        SetParagraphStyle(2);
        lines->Add(item.GetASParameter(DAT::szIUTFrame, ""));
        SetParagraphStyle(3);
        for (const TDataAwareTypes id : EquipmentIds) {
            lines->Add(AnsiString(DATLabel(id)) + ":\t" + item.GetASParameter(id, ""));
        }
        SetParagraphStyle(4);
        lines->Add("");
    }

    SetParagraphStyle(2);
    lines->Add("Operator Comments");
    SetParagraphStyle(3);
    lines->Add(merged.GetASParameter(DAT::szOpComments, ""));
    SetParagraphStyle(4);
    lines->Add("");
}

void TParametersPage::SetParagraphStyle(int style) {
    TTextAttributes* text = RichEdit1->GetSelAttributes();
    TParaAttributes* paragraph = RichEdit1->GetParagraph();
    switch (style) {
    case 0: {
        paragraph->SetAlignment(taCenter);
        text->SetStyle(text->GetStyle() << fsBold << fsItalic << fsUnderline);
        // Five pixels of the page's 96-dpi design, added in twips: whole
        // points and the screen's own pixels would both lose most of the
        // step at a larger scale, where the text would then grow less than
        // the page's tab stops and underlines.
        const HWND rich = RichEdit1->GetHandle();
        CHARFORMAT2A now{};
        now.cbSize = sizeof now;
        SendMessageA(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&now));
        CHARFORMAT2A grown{};
        grown.cbSize = sizeof grown;
        grown.dwMask = CFM_SIZE;
        grown.yHeight = now.yHeight + TitleStepTwips;
        SendMessageA(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&grown));
        break;
    }
    case 1:
        paragraph->SetAlignment(taCenter);
        text->SetStyle(text->GetStyle() << fsBold);
        break;
    case 2:
        text->SetStyle(text->GetStyle() << fsBold << fsUnderline);
        paragraph->SetAlignment(taLeftJustify);
        break;
    case 3:
        paragraph->SetFirstIndent(10);
        break;
    case 4:
        paragraph->SetFirstIndent(0);
        paragraph->SetLeftIndent(0);
        paragraph->SetAlignment(taLeftJustify);
        paragraph->SetNumbering(nsNone);
        break;
    default:
        break;
    }
}
