#pragma once
// The Parameters page of a file view window: a short, formatted summary of
// a data file's parameter set in a rich edit (the test method as a title,
// the file name, one block per equipment item, the operator comments).
// Filling it also picks up what other views need: the output-points
// dataset for the table fill and the program-wide number format of the
// table's Y values (szGlobalYAxisFormat).

#include "BasePack/DataFile/Parameter.h"
#include "BasePack/XYZArray/XYZArray.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"

class TParametersPage : public TFrame {
public:
    // Made with NewForm<TParametersPage>(owner); it fills its parent.
    explicit TParametersPage(TComponent* owner);

    TRichEdit* RichEdit1 = nullptr;

    // The path of the file shown; its name without the folder heads the page.
    void SetFileName(const AnsiString& path) { fileName_ = path; }
    const AnsiString& GetFileName() const { return fileName_; }

    // The file's output points for the table fill: empty until a set holding
    // the dataset 2141 is shown, then that set's.
    const TXYZArray& GetOutputPoints() const { return outputPoints_; }

    // Fills the page from the set and, when its merged view holds the output
    // points, takes them and sets szGlobalYAxisFormat. A set without a test
    // method throws TKZExceptions code 9 once the format is taken and before
    // a line is written.
    void ShowParameters(TParameter parameters);
    // Styles 0 (title) to 4 (end of a block), applied to the selection
    // attributes and paragraph before a line is added; each changes only
    // what it names.
    void SetParagraphStyle(int style);

private:
    friend void BuildParametersPage(TParametersPage* page);

    AnsiString fileName_;
    TXYZArray outputPoints_;
};

// How much larger the title is than the page's text: five pixels of the
// page's 96-dpi design, in twips (1440 to the inch), at every scale.
inline constexpr int TitleStepTwips = 5 * 1440 / 96;

// The widest field and the most digits after the point the Y format takes;
// beyond either the table shows values in its default form ("0"), for a
// file's width made each cell's format kilobytes long.
inline constexpr int YAxisWidthLimit = 64;
inline constexpr int YAxisPrecisionLimit = 20;

// The Y format for a file that asks for a width and precision: "%0W.Pf"
// within the limits, else "0".
AnsiString YAxisFormatFor(int width, int precision);
