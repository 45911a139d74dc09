// The open and save dialogs on Qt's file dialog, and the answers the test
// harness or the automation channel queue for them.
//
// Qt's own (non-native) dialog is used and opened without a modal loop of
// its own, so the queue keeps being dispatched while it is open.
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QPointer>
#include <deque>
#include <optional>
#include <cstring>

#include "platform/test_ui.h"
#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {
// Run takes one entry from the front for each dialog, so answers are used in the order they were
// queued.
std::deque<std::optional<std::string>> g_next;  // nullopt: cancel
std::vector<TestFileDialogRecord> g_records;
// Cleared at the start of each Run and set when it fails. After a FALSE, 0 therefore means the
// user cancelled and another value names the failure.
DWORD g_error = 0;

// Splits the list "Text\0*.txt\0\0" into "Text" and "*.txt". An empty string ends it, so the
// caller's list must close with a second null.
std::vector<std::string> ParseFilters(LPCSTR f) {
    std::vector<std::string> out;
    if (!f) return out;
    while (*f) {
        out.emplace_back(f);
        f += out.back().size() + 1;
    }
    return out;
}

// The label the dialog shows for a filter: the description with its patterns
// in parentheses, blank-separated as the dialog reads them.  A description
// that already ends in its own patterns ("Sound(*.WAV;*.MP3)") shows them once.
QString FilterLabel(const std::string &description, const std::string &patterns) {
    QString d = QString::fromUtf8(description.c_str()).trimmed();
    QString p = QString::fromUtf8(patterns.c_str());
    p.replace(';', ' ');
    p = p.simplified();
    // For the description "Sound(*.WAV;*.MP3)" with patterns "*.wav;*.mp3", the inner part becomes
    // "*.WAV *.MP3". It equals the patterns but for case, so the description is cut to "Sound" and
    // the label reads "Sound (*.wav *.mp3)".
    int open = (int)d.lastIndexOf('(');
    if (open >= 0 && d.endsWith(')')) {
        QString inner = d.mid(open + 1, d.size() - open - 2);
        inner.replace(';', ' ');
        if (inner.simplified().compare(p, Qt::CaseInsensitive) == 0) d = d.left(open).trimmed();
    }
    return d.isEmpty() ? "(" + p + ")" : d + " (" + p + ")";
}

// Writes the chosen path into the record as the dialog does; FALSE when it does not fit.
BOOL Deliver(OPENFILENAME *ofn, const std::string &path) {
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        g_error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    if (path.size() + 1 > ofn->nMaxFile) {
        // The first word of the buffer tells the size needed.
        if (ofn->nMaxFile >= 2) {
            // The size includes the terminator and is capped at what a WORD holds. It is copied
            // bytewise since a char buffer need not be aligned for a WORD.
            WORD need = (WORD)std::min<size_t>(path.size() + 1, 0xFFFF);
            std::memcpy(ofn->lpstrFile, &need, 2);
        }
        g_error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    size_t slash = path.rfind('/');
    size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    ofn->nFileOffset = (WORD)nameAt;
    // For "/home/a.txt" the name starts at 6 and the extension at 8. A dot in a directory, or one
    // that starts the name as in ".profile", is no extension and gives 0.
    ofn->nFileExtension = (WORD)((dot != std::string::npos && dot > nameAt) ? dot + 1 : 0);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::string title = path.substr(nameAt);
        // The title is cut to fit, while a path that is too long fails the whole call.
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

QFileDialog *NewFileDialog(const OPENFILENAME *ofn, bool save, const TestFileDialogRecord &rec,
                           const QStringList &filters, QWidget *parent) {
    EnsureToolkitTranslations();
    auto *dlg =
        new QFileDialog(parent, QString::fromUtf8(rec.title.c_str()), QString::fromUtf8(rec.initialDir.c_str()));
    // The dialog deletes itself once closed, so whoever keeps it must hold a QPointer, as Run
    // does.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowFlags(DialogFlags());
    // Set before the other properties, since Qt wants this choice made before the dialog is
    // configured or shown.
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setNameFilters(filters);
    // The index counts from 1. With 0, or a number past the list, the dialog keeps its own first
    // choice.
    if (ofn->nFilterIndex >= 1 && (int)ofn->nFilterIndex <= filters.size())
        dlg->selectNameFilter(filters[(int)ofn->nFilterIndex - 1]);
    dlg->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg->setFileMode(save                               ? QFileDialog::AnyFile
                     : (ofn->Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so the missing flag is what needs an option.
    if (save && !(ofn->Flags & OFN_OVERWRITEPROMPT)) dlg->setOption(QFileDialog::DontConfirmOverwrite);
    if (ofn->lpstrDefExt) dlg->setDefaultSuffix(QString::fromUtf8(ofn->lpstrDefExt));
    if (!rec.initialFile.empty()) dlg->selectFile(QString::fromUtf8(rec.initialFile.c_str()));
    return dlg;
}

// Once shown: the size and type columns are as wide as what they show.
void SizeColumns(QFileDialog *dlg) {
    for (QTreeView *view : dlg->findChildren<QTreeView *>()) {
        QHeaderView *header = view->header();
        if (header->count() < 3) continue;
        // Otherwise the last column would take the spare width too. Here the name column alone
        // stretches and the others fit their contents.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
}

// Fills a record from the caller's struct, then gets an answer from the queue, from the harness (a
// cancel) or from the user. Each call that passes the size check adds one record, cancelled or
// not.
BOOL Run(OPENFILENAME *ofn, bool save) {
    g_error = 0;
    if (!ofn || ofn->lStructSize < sizeof(DWORD)) {
        g_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    EnsureApp(false);
    TestFileDialogRecord rec;
    rec.save = save;
    rec.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    rec.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    rec.initialFile = ofn->lpstrFile ? ofn->lpstrFile : "";
    rec.filters = ParseFilters(ofn->lpstrFilter);
    rec.filterIndex = ofn->nFilterIndex;
    rec.flags = ofn->Flags;
    // Stays true until a path has been delivered. A path that does not fit the buffer also counts
    // as cancelled, though the record keeps it in result.
    rec.cancelled = true;
    QStringList filters;
    // Filters come in pairs of description and patterns. A last string without a partner is left
    // out: three strings give one label.
    for (size_t i = 0; i + 1 < rec.filters.size(); i += 2) {
        filters << FilterLabel(rec.filters[i], rec.filters[i + 1]);
        rec.labels.push_back(filters.back().toStdString());
    }

    if (ToolkitLayoutCheckOn()) {
        Wnd *ow = Find(ofn->hwndOwner);
        while (ow && !ow->topLevel) ow = Find(ow->parent);
        CheckToolkitLayout(NewFileDialog(ofn, save, rec, filters, ow && ow->frame ? ow->frame.data() : nullptr),
                           (save ? "save dialog \"" : "open dialog \"") + rec.title + "\"",
                           [](QWidget *w) { SizeColumns(static_cast<QFileDialog *>(w)); });
    }
    std::optional<std::string> answer;
    bool answered = false;
    if (!g_next.empty()) {
        answer = g_next.front();
        g_next.pop_front();
        answered = true;
    } else if (HarnessActive()) {
        answered = true;  // nobody to ask: cancelled
    }
    if (!answered) {
        EnsureToolkitTranslations();
        Wnd *ow = Find(ofn->hwndOwner);
        while (ow && !ow->topLevel) ow = Find(ow->parent);
        // Becomes null when the dialog is destroyed, which the loop and the code after it test
        // before each use.
        QPointer<QFileDialog> dlg =
            NewFileDialog(ofn, save, rec, filters, ow && ow->frame ? ow->frame.data() : nullptr);
        bool done = false;
        QObject::connect(dlg, &QDialog::finished, [&done](int) {
            done = true;
            // Gives LoopNext a message to return with, so that the loop gets to see done. Both
            // done and chosen are locals captured by reference, so Run must not return while the
            // dialog can still signal.
            PostMessage(nullptr, WM_NULL, 0, 0);
        });
        QString chosen;
        QObject::connect(dlg, &QFileDialog::fileSelected, [&chosen](const QString &f) { chosen = f; });
        dlg->setWindowModality(Qt::ApplicationModal);
        dlg->show();
        SizeColumns(dlg);
        while (!done && dlg) {
            MSG m;
            LoopNext(&m, nullptr, 0, 0, true, true);
            if (m.message == WM_QUIT) {
                // The quit belongs to the program's outer loop, so it is posted again with its
                // exit code before the dialog is closed.
                PostQuitMessage((int)m.wParam);
                if (dlg) dlg->reject();
                break;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        if (dlg) {
            // Tells the caller which filter was showing, counted from 1, even when the user
            // cancelled.
            int index = (int)filters.indexOf(dlg->selectedNameFilter());
            if (index >= 0) ofn->nFilterIndex = (DWORD)index + 1;
        }
        if (!chosen.isEmpty()) answer = chosen.toStdString();
    }
    BOOL ok = FALSE;
    if (answer) {
        ok = Deliver(ofn, *answer);
        rec.cancelled = !ok;
        rec.result = *answer;
    }
    g_records.push_back(rec);
    return ok;
}

}  // namespace

void QueueNextFile(std::optional<std::string> answer) { g_next.push_back(std::move(answer)); }

void ResetFileDialogs() {
    g_next.clear();
    g_records.clear();
}

}  // namespace ui

using namespace ui;

BOOL WINAPI GetOpenFileName(OPENFILENAME *ofn) { return Run(ofn, false); }
BOOL WINAPI GetSaveFileName(OPENFILENAME *ofn) { return Run(ofn, true); }
DWORD WINAPI CommDlgExtendedError(void) { return g_error; }

// Returns 0 when the name was copied, -1 for a null path, and otherwise the size needed with the
// terminator: "/a/song.mid" into 5 bytes returns 9 and writes nothing.
short WINAPI GetFileTitle(LPCSTR path, LPSTR title, WORD size) {
    if (!path) return -1;
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    size_t n = std::strlen(name);
    if (!title || n + 1 > size) return (short)(n + 1);
    std::memcpy(title, name, n + 1);
    return 0;
}

// A null path queues an empty path, which is still an answer; only nullopt stands for a cancel.
void TestNextFileDialog(const char *path) { QueueNextFile(std::string(path ? path : "")); }
void TestNextFileDialogCancel() { QueueNextFile(std::nullopt); }
const std::vector<TestFileDialogRecord> &TestFileDialogs() { return g_records; }
