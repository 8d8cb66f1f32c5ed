// The dialog services: the program's (message dialogs of the layer, the
// toolkit's file, colour and font dialogs) and the scripted one of tests.

#include "Forms.h"
#include "LayerInternal.h"
#include "Services.h"

#include <QByteArray>
#include <QColor>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

QString DisplayText(const AnsiString& text) {
    return QString::fromUtf8(text.ToDisplayUtf8().c_str());
}

// Names of files travel as the file system's bytes.
QString FromPath(const AnsiString& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

AnsiString ToPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return AnsiString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The toolkit's dialog stays above the window the user works in.
void PlaceOverActiveWindow(QWidget& dialog) {
    const HWND active = GetActiveWindow();
    auto* host = static_cast<QWidget*>(winlayer::HostWidgetOf(active));
    dialog.winId();
    if (host != nullptr && host->windowHandle() != nullptr && dialog.windowHandle() != nullptr) {
        dialog.windowHandle()->setTransientParent(host->windowHandle());
    }
}

// A filter entry as the toolkit reads it: "text (patterns)". "*.*" means
// every file, as it does on Windows, not only names with a dot.
QString NameFilter(const TFileFilter& filter) {
    QStringList patterns;
    for (const AnsiString& p : filter.Patterns) {
        patterns << (p == "*.*" ? QStringLiteral("*") : DisplayText(p));
    }
    return DisplayText(filter.Text) + " (" + patterns.join(' ') + ")";
}

// While a toolkit dialog runs, the keyboard is its own: a key let go then
// never reaches the layer's windows, which it blocks. A modifier the layer
// still holds and the platform no longer does is let go in the layer as
// well, or Ctrl of Ctrl+O would stay held and turn the next keys into
// short cuts.
void LetGoModifiersLetGoMeanwhile() {
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    const struct {
        UINT vk;
        Qt::KeyboardModifier modifier;
    } keys[] = {{VK_SHIFT, Qt::ShiftModifier},
                {VK_CONTROL, Qt::ControlModifier},
                {VK_MENU, Qt::AltModifier}};
    for (const auto& k : keys) {
        if (GetAsyncKeyState(static_cast<int>(k.vk)) < 0 && (held & k.modifier) == 0) {
            RawKeyInput(false, k.vk);
        }
    }
}

// Runs a toolkit dialog's own loop, marked on the layer's loop stack.
int RunToolkitDialog(QDialog& dialog, const char* loop) {
    winlayer::RequireUIThread(loop);
    PlaceOverActiveWindow(dialog);
    winlayer::ToolkitLoopScope scope(loop);
    const int result = dialog.exec();
    LetGoModifiersLetGoMeanwhile();
    return result;
}

// In the order the dialog shows them.
AnsiString JoinedButtons(const TMessageRequest& request) {
    AnsiString joined;
    for (TMsgDlgBtn b : request.Order.empty() ? ButtonRow(request.Buttons) : request.Order) {
        if (!joined.IsEmpty()) {
            joined += ",";
        }
        joined += ButtonName(b);
    }
    return joined;
}

} // namespace

// ---------------------------------------------------------------------------
// The program's dialogs

int DesktopDialogs::Message(const TMessageRequest& request) {
    winlayer::RequireUIThread("MessageDlg");
    const std::unique_ptr<TForm> dialog(CreateMessageDialog(request));
    return dialog->ShowModal();
}

bool DesktopDialogs::ChooseFiles(TFileRequest& request) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The class library asks before a file is replaced, with its own box.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setWindowTitle(DisplayText(request.Title));
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.Save) {
        dialog.setFileMode(QFileDialog::AnyFile);
    } else if (request.Options.Contains(ofAllowMultiSelect)) {
        dialog.setFileMode(QFileDialog::ExistingFiles);
    } else if (request.Options.Contains(ofFileMustExist)) {
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (request.Options.Contains(ofForceShowHidden)) {
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    }
    QStringList filters;
    for (const TFileFilter& f : request.Filters) {
        filters << NameFilter(f);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(request.FilterIndex - 1, filters.front()));
    }
    if (!request.InitialDir.IsEmpty()) {
        dialog.setDirectory(FromPath(request.InitialDir));
    }
    if (!request.FileName.IsEmpty()) {
        dialog.selectFile(FromPath(request.FileName));
    }
    AnsiString ext = request.DefaultExt;
    while (!ext.IsEmpty() && ext[1] == '.') {
        ext.Delete(1, 1);
    }
    if (!ext.IsEmpty()) {
        dialog.setDefaultSuffix(DisplayText(ext));
    }
    if (RunToolkitDialog(dialog, "toolkit file dialog") != QDialog::Accepted) {
        return false;
    }
    request.Files.clear();
    for (const QString& name : dialog.selectedFiles()) {
        request.Files.push_back(ToPath(name));
    }
    const qsizetype used = filters.indexOf(dialog.selectedNameFilter());
    if (used >= 0) {
        request.FilterIndex = static_cast<int>(used) + 1;
    }
    return !request.Files.empty();
}

bool DesktopDialogs::ChooseColor(TColor& color) {
    QColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("Color"));
    const COLORREF rgb = ColorToRGB(color);
    dialog.setCurrentColor(QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
    if (RunToolkitDialog(dialog, "toolkit colour dialog") != QDialog::Accepted) {
        return false;
    }
    const QColor chosen = dialog.selectedColor();
    color = static_cast<TColor>(RGB(chosen.red(), chosen.green(), chosen.blue()));
    return true;
}

bool DesktopDialogs::ChooseFont(TFont& font) {
    QFontDialog dialog;
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("Font"));
    QFont current(DisplayText(font.GetName()));
    current.setPointSize(std::max(1, font.GetSize()));
    const TFontStyles style = font.GetStyle();
    current.setBold(style.Contains(fsBold));
    current.setItalic(style.Contains(fsItalic));
    current.setUnderline(style.Contains(fsUnderline));
    current.setStrikeOut(style.Contains(fsStrikeOut));
    dialog.setCurrentFont(current);
    if (RunToolkitDialog(dialog, "toolkit font dialog") != QDialog::Accepted) {
        return false;
    }
    const QFont chosen = dialog.selectedFont();
    font.SetName(AnsiString(chosen.family().toUtf8().toStdString()));
    if (chosen.pointSize() > 0) {
        font.SetSize(chosen.pointSize());
    }
    TFontStyles styles;
    if (chosen.bold()) {
        styles << fsBold;
    }
    if (chosen.italic()) {
        styles << fsItalic;
    }
    if (chosen.underline()) {
        styles << fsUnderline;
    }
    if (chosen.strikeOut()) {
        styles << fsStrikeOut;
    }
    font.SetStyle(styles);
    return true;
}

// ---------------------------------------------------------------------------
// The scripted dialogs

void ScriptedDialogs::Answer(const AnsiString& key, int result) {
    Reply r;
    r.key = key;
    r.result = result;
    replies_.push_back(std::move(r));
}

void ScriptedDialogs::AnswerFiles(const AnsiString& key, std::vector<AnsiString> files,
                                  int filterIndex) {
    Reply r;
    r.key = key;
    r.files = std::move(files);
    r.filterIndex = filterIndex;
    replies_.push_back(std::move(r));
}

void ScriptedDialogs::AnswerColor(const AnsiString& key, TColor color) {
    Reply r;
    r.key = key;
    r.color = color;
    replies_.push_back(std::move(r));
}

void ScriptedDialogs::AnswerFont(const AnsiString& key, const AnsiString& name, int size,
                                 TFontStyles style) {
    Reply r;
    r.key = key;
    r.fontName = name;
    r.fontSize = size;
    r.fontStyle = style;
    replies_.push_back(std::move(r));
}

ScriptedDialogs::Reply ScriptedDialogs::Take(const AnsiString& title, const AnsiString& text) {
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
        if (it->key == title || it->key == text ||
            (!it->key.IsEmpty() && text.std_str().find(it->key.std_str()) != std::string::npos)) {
            Reply r = std::move(*it);
            replies_.erase(it);
            return r;
        }
    }
    std::fprintf(stderr, "unanswered dialog: %s\n", text.ToDisplayUtf8().c_str());
    std::fflush(stderr);
    std::abort();
}

int ScriptedDialogs::Message(const TMessageRequest& request) {
    const Reply r = Take(request.Title, request.Text);
    log.push_back({"message", request.Title, request.Text, JoinedButtons(request), r.result});
    return r.result;
}

bool ScriptedDialogs::ChooseFiles(TFileRequest& request) {
    const Reply r = Take(request.Title, request.Title);
    const bool chosen = r.result == mrOk && !r.files.empty();
    log.push_back({request.Save ? "save" : "open", request.Title, request.Title, "",
                   chosen ? mrOk : mrCancel});
    if (!chosen) {
        return false;
    }
    request.Files = r.files;
    if (r.filterIndex != 0) {
        request.FilterIndex = r.filterIndex;
    }
    return true;
}

bool ScriptedDialogs::ChooseColor(TColor& color) {
    const Reply r = Take("Color", "Color");
    log.push_back({"color", "Color", "Color", "", r.result});
    if (r.result != mrOk) {
        return false;
    }
    color = r.color;
    return true;
}

bool ScriptedDialogs::ChooseFont(TFont& font) {
    const Reply r = Take("Font", "Font");
    log.push_back({"font", "Font", "Font", "", r.result});
    if (r.result != mrOk) {
        return false;
    }
    if (!r.fontName.IsEmpty()) {
        font.SetName(r.fontName);
    }
    if (r.fontSize > 0) {
        font.SetSize(r.fontSize);
    }
    font.SetStyle(r.fontStyle);
    return true;
}
