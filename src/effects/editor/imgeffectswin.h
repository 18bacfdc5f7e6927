#pragma once
// The image effects window: a document window opened on a picture file, in
// which an ordered chain of effects is built, tuned, reordered, previewed and
// saved. A new window is made for each use and lives on by itself until the
// user closes it or the program quits; every window has its own chain.
//
// The chain and its pictures are an EffectChain; the steps render on a
// ChainRenderer's thread, and the picture file is decoded, a paste converted
// and a save or a copy encoded on workers, so the window stays responsive on
// large photos, its wheel turning. While a render or such work runs, the list
// and the commands that change the chain, paste or export are disabled, so
// every result lands on the row it was made for. Closing gives up an opening
// picture, a paste and a render, and lets go of its pictures off the GUI
// thread. Its question comes at once, or once a save under way has ended;
// "Save As..." there waits for the render or paste under way and for the
// writing without a loop of its own: the window stays, and closes (and a Quit
// asked meanwhile goes on) when the picture is saved; after the alert that it
// could not be, it stays open with its chain and a Quit ends there. Under
// Quit a paste is not waited for: it may never come. Its alerts are its own,
// shown over it, and it never goes while one of them is up. A newer parameter value supersedes the render of an older
// one.
#include "app/closeowner.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>

class ChainRenderer;
class MyProgress;
class EffectChain;
class EffectListView;
class ProgressWheel;
class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class RadPicView;
class SegViewButton;
class TBBevelHeader;
class radSlider;

// The window's toolbar: the toolkit's own, under the window's name for it.
class ImgEffToolbar : public QToolBar {
    Q_OBJECT
public:
    using QToolBar::QToolBar;
};

// Every item of the window's bar has an accessor of its name.
#define VARO_IMGEFF_ITEMS(X)                                                              \
    X(HelpMenu) X(TechItem) X(HelpMenuIE1) X(NewsFeedItem) X(UpdatesItem) X(AboutItem)    \
    X(ViewMenuIE) X(ToolsMenu) X(IEZoomMenu) X(IEZoom200) X(IEZoom150) X(IEZoom100)       \
    X(IEZoom50) X(IEUsedEffMenu) X(IEUsedEffRemove) X(IEAddEffMenu) X(IEAddEffScale)      \
    X(IEAddEffInvert) X(IEAddEffGray) X(IEAddEffWave) X(IEAddEffTwirl) X(IEAddEffEdge)    \
    X(IEAddEffBlur) X(IEAddEffEmboss) X(IEAddEffPixel) X(IEAddEffSharp) X(IEAddEffSmooth) \
    X(IEAddEffLevels) X(EditMenu) X(EditPrefs) X(EditMenuIE1) X(EditPaste) X(EditCopy)    \
    X(FileMenu) X(FileQuit) X(FileMenuIE1) X(FileSave) X(FileSaveCurrentAs)              \
    X(FileSaveFinalAs)

class ImgEffectsWin : public QMainWindow {
    Q_OBJECT
public:
    explicit ImgEffectsWin(QWidget* parent = nullptr);
    ~ImgEffectsWin() override;

    // Titles the window after the file and decodes its picture, which
    // becomes the window's source. A file that is no readable picture gets
    // the "Unable to open Image Effects." alert and the window goes; no file
    // at all, and it is never shown.
    void OpenPicture(const QString& file);
    // Renders the row and every row after it, in order, each from the
    // picture before it; the rows above are not touched.
    void ReRenderFromRowOn(int row);

    EffectChain* Chain() const { return m_chain; }
    // A render of the chain runs (or waits for an older one to stop).
    bool Rendering() const;
    // A render runs, or the picture is being opened, pasted or saved.
    bool Busy() const;
    // The row whose step could not be rendered last, -1 when none.
    int FailedRow() const;
    // The picture the preview shows: the selected step's, else the final one.
    QImage PreviewPicture() const;
    int PreviewZoom() const;

    // The window's state as the chain and its commands use it.
    int NowRenderingRow = 0;
    int zoomImgEff = 0;

    // Controls, reached by name.
    EffectListView* listUsed = nullptr;
    QTimer* timerReorder = nullptr;
    ProgressWheel* chaseStatus = nullptr;
    QLabel* lblStatus = nullptr;
    QStackedWidget* pageEffect = nullptr;
    SegViewButton* IENewEffBtn = nullptr;
    SegViewButton* IERemEffBtn = nullptr;
    TBBevelHeader* UsedEffHeader = nullptr;
    TBBevelHeader* SelEffHeader = nullptr;
    QWidget* ViewImgRect = nullptr;
    RadPicView* zoomPic = nullptr;
    ImgEffToolbar* EffectsToolbar = nullptr;
    QToolButton* TBAddEffect = nullptr;
    QToolButton* TBImgZoom = nullptr;
    QToolButton* TBSaveImage = nullptr;
    QAction* TBSepLine1 = nullptr;
    QAction* TBSpacer = nullptr;
    radSlider* slidR = nullptr;
    radSlider* slidG = nullptr;
    radSlider* slidB = nullptr;
    radSlider* slidBrightness = nullptr;
    radSlider* slidContrast = nullptr;
    radSlider* slidSmoothing = nullptr;
    radSlider* slidPixelation = nullptr;
    radSlider* slidTwirl = nullptr;
    radSlider* slidWave = nullptr;
    radSlider* slidScale = nullptr;
    radSlider* SuperSlider11 = nullptr;
    radSlider* SuperSlider12 = nullptr;
    radSlider* SuperSlider13 = nullptr;
    QLabel* lblPercent = nullptr;
    // The window's progress receiver: the current render's reports reach
    // MyProgress1_OnProg through it, on the GUI thread.
    MyProgress* MyProgress1 = nullptr;

#define VARO_IMGEFF_ACCESSOR(name) QAction* name() const { return MenuItem(QStringLiteral(#name)); }
    VARO_IMGEFF_ITEMS(VARO_IMGEFF_ACCESSOR)
#undef VARO_IMGEFF_ACCESSOR
    QAction* MenuItem(const QString& name) const;
    QMenu* Menu(const QString& name) const;

    // Menu commands; each returns true: handled.
    bool _EditCopy_Action();
    bool _EditPaste_Action();
    bool _FileSaveFinalAs_Action();
    bool _FileSaveCurrentAs_Action();
    bool _IEZoom50_Action() { return SetZoom(50); }
    bool _IEZoom100_Action() { return SetZoom(100); }
    bool _IEZoom150_Action() { return SetZoom(150); }
    bool _IEZoom200_Action() { return SetZoom(200); }
    bool _IEUsedEffRemove_Action();
    bool _IEAddEffLevels_Action() { return AddCommand(1); }
    bool _IEAddEffSmooth_Action() { return AddCommand(4); }
    bool _IEAddEffSharp_Action() { return AddCommand(5); }
    bool _IEAddEffPixel_Action() { return AddCommand(6); }
    bool _IEAddEffEmboss_Action() { return AddCommand(7); }
    bool _IEAddEffBlur_Action() { return AddCommand(8); }
    bool _IEAddEffEdge_Action() { return AddCommand(9); }
    bool _IEAddEffTwirl_Action() { return AddCommand(10); }
    bool _IEAddEffWave_Action() { return AddCommand(11); }
    bool _IEAddEffGray_Action() { return AddCommand(13); }
    bool _IEAddEffInvert_Action() { return AddCommand(14); }
    bool _IEAddEffScale_Action() { return AddCommand(15); }
    bool _AboutItem_Action();
    bool _EditPrefs_Action();
    bool _NewsFeedItem_Action();
    bool _TechItem_Action();
    bool _UpdatesItem_Action();

    // Window events.
    void Event_Open();
    // True keeps the window open for now: the user cancelled, or chose
    // "Save As...", whose save the window waits for before it closes.
    bool Event_CancelClose(bool appQuitting);
    // Every end of the window asks this owner (close box, Quit, the
    // session's end, a signal).
    CloseOwner* CloseOwnerOf() const { return m_close; }
    void Event_Close();

    // List, timer, page, slider and button events.
    bool listUsed_SortColumn(int column);
    bool listUsed_KeyDown();
    bool listUsed_DragRow(int row);
    bool listUsed_DragReorderRows(int newPosition);
    bool listUsed_CellClick(int row, const QPoint& globalPos);
    void listUsed_Change();
    void timerReorder_Action();
    void pageEffect_Change();
    void slidR_ValueChanged() { SliderChanged(slidR, 2); }
    void slidG_ValueChanged() { SliderChanged(slidG, 3); }
    void slidB_ValueChanged() { SliderChanged(slidB, 4); }
    void slidBrightness_ValueChanged() { SliderChanged(slidBrightness, 5); }
    void slidContrast_ValueChanged() { SliderChanged(slidContrast, 6); }
    void slidSmoothing_ValueChanged() { SliderChanged(slidSmoothing, 2); }
    void slidPixelation_ValueChanged() { SliderChanged(slidPixelation, 2); }
    void slidTwirl_ValueChanged() { SliderChanged(slidTwirl, 2); }
    void slidWave_ValueChanged() { SliderChanged(slidWave, 2); }
    void slidScale_ValueChanged() { SliderChanged(slidScale, 2); }
    // An empty list holds nothing unsaved.
    bool listUsed_CellBackgroundPaint();
    void ViewImgRect_Open();
    void IENewEffBtn_Action();
    void IERemEffBtn_Action();
    void MyProgress1_OnProg(int current, int total);

Q_SIGNALS:
    // A row's new picture is in the chain.
    void stepRendered(int row);
    // A render ended (every row rendered, or one failed).
    void renderFinished();
    // Opening, pasting or saving the picture ended.
    void workFinished();

protected:
    void AddEffectToUse(int effectType);
    void RenderEffect(int row);
    void RemoveEffectRow(int row);
    void RunOnChangedListUsed();

    void closeEvent(QCloseEvent* event) override;
    void setVisible(bool visible) override;

private:
    // Layout and toolbar (imgeffectswin_controls.cpp).
    void Layout();
    void CreateControls();
    void CreatePages();
    void EffectsToolbar_Open();
    void AddMenuHandlers();
    void Anchor(QWidget* control, const QRect& at, const char* edges);
    void ApplyAnchors();
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool AddCommand(int effectType);
    bool SetZoom(int percent);
    void SliderChanged(radSlider* slider, int column);
    void ShowPreview(const QImage& picture);
    void SetPreviewZoom(int percent);
    void ShowUnselectedPreview();
    void UpdateCommands();
    void UpdateLook();
    // Gives up opening or pasting the picture (`cancel` and `running` are
    // that work's): the decode or the read stops, and its picture, if it
    // still comes, is dropped.
    void Abandon(std::shared_ptr<std::atomic<bool>>& cancel, bool& running);
    // The window's close, its steps given to its owner (imgeffectswin_close.cpp).
    void MakeCloseOwner();
    CloseOwner::Answer AskBeforeClosing();
    void SaveBeforeClosing(std::function<void(bool saved)> done);
    // The close's work ended: a close waiting for it goes on.
    void ContinueClose();
    // The close ends: the window goes, after any dialog of its own.
    void CloseNow();
    // A save command waits for the chain without a loop of its own: it is
    // kept here and carried out once the window is idle, unless the window
    // closes first.
    enum class PendingSave { None, Final, Selected };
    void RequestSave(PendingSave which);
    void RunPendingSave();
    QString SuggestedSavePath() const;
    // The alert and the end of a window whose file gives no picture; a
    // reason other than the usual one when there is not memory for it.
    void Refuse(const QString& reason = QString());
    // `fullSize` is the file's size when the picture was opened smaller.
    void OnOpened(const QImage& picture, bool noMemory, const QSize& fullSize);
    void OnPasted(const QImage& picture, bool noMemory, bool nothingOffered = false);
    // How a save ended: Failed after its alert, Cancelled in the dialog.
    enum class SaveEnd { Saved, Failed, Cancelled };
    // Asks for the file and writes the picture on a worker; `then` learns
    // how it ended, unless the window went during the question.
    void StartSave(const QImage& picture, std::function<void(SaveEnd)> then);
    // True, after an alert, when the step whose result is `slot` or one
    // before it is not rendered (it failed, or follows one that did).
    bool RefuseUnrendered(int slot);
    void WorkDone();

    void OnRowStarted(int row);
    void OnRowRendered(int row, const QImage& picture);
    void OnRowFailed(int row);
    void OnFinished();

    struct AnchoredControl {
        QWidget* control;
        QRect at;
        bool left, top, right, bottom;
    };

    EffectChain* m_chain = nullptr;
    ChainRenderer* m_renderer = nullptr;
    QWidget* m_content = nullptr;
    QList<AnchoredControl> m_anchored;
    QString m_file;
    QImage m_preview;
    bool DontUpdate = false;
    int OldRowPos = 0;
    int newrowpos = 0;
    int m_dirtyFrom = INT_MAX;      // lowest row whose picture is not current
    int m_reorderFrom = INT_MAX;    // lowest row a drag touched since the timer ran
    bool m_failed = false;
    bool m_opening = false;
    bool m_pasting = false;
    std::shared_ptr<std::atomic<bool>> m_pasteCancel;
    std::shared_ptr<std::atomic<bool>> m_openCancel;
    bool m_saving = false;
    QString m_savingPath;
    bool m_refused = false;
    CloseOwner* m_close = nullptr;
    // The window decided to close: the next close event is accepted.
    bool m_closeApproved = false;
    int m_inCloseEvent = 0;
    PendingSave m_pendingSave = PendingSave::None;
    bool m_refocusList = false;
    QPointer<QWidget> m_focusWhileListOff;
};
