// The sound tab: the music (none, a catalogue track heard before it is chosen, or the user's own
// file), its levels, and the user's audio clips placed on the take.

#include <QAccessibleWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "AppModels/sound/MusicRows.h"
#include "AppModels/text/DurationText.h"
#include "AppViews/kit/ElidedLabel.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitTint.h"
#include "InspectorForm.h"

namespace clipmoor::inspector {

namespace {

// Sliders work in hundredths of the level factor.
constexpr int volumeMinimum = 5;
// The range is a factor of 0.05 to 1.0, so dragging a slider to its end never gives complete
// silence.
constexpr int volumeMaximum = 100;

struct DipChoice {
    const char* title;
    double decibels;
};
// In amplitude, -6 dB is about a half, -12 dB about a quarter and -18 dB about an eighth; 0 dB
// changes nothing and is titled "Off". refreshLevels falls back to index 2, so a new entry or
// another order must keep that position in step.
constexpr std::array<DipChoice, 4> dipChoices{{{"Off", 0}, {"-6 dB", -6}, {"-12 dB", -12}, {"-18 dB", -18}}};

// What the media layer opens.
const QString audioFilter =
    QStringLiteral("Audio files (*.m4a *.mp4 *.mov *.mp3 *.wav *.aiff *.caf *.flac *.ogg)");

QString lastComponent(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

QSlider* volumeSlider(const QString& name, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    // A new slider stands at 0, so this call moves it to 5 and emits valueChanged. Callers connect
    // their handlers afterwards; a handler connected earlier would write 0.05 to the document.
    slider->setRange(volumeMinimum, volumeMaximum);
    slider->setAccessibleName(name);
    return slider;
}

void showVolume(QSlider* slider, double factor) {
    // During a drag each step edits the model, which refreshes this slider in turn. Leaving it
    // alone while the handle is held keeps the thumb under the pointer.
    if (slider->isSliderDown())
        return;
    const QSignalBlocker blocker(slider);
    // Rounds because 0.29 * 100 is slightly below 29 in floating point, and a plain cast would
    // give 28. A factor outside the slider's range is clamped for display, and with signals
    // blocked the clamped value does not reach the document.
    slider->setValue(static_cast<int>(std::lround(factor * 100)));
}

// A seconds stepper: 0.1 s steps, one decimal, "0.4 s" in every locale.
QDoubleSpinBox* secondsField(double maximum, const QString& name, QWidget* parent) {
    auto* field = new QDoubleSpinBox(parent);
    field->setLocale(QLocale::c());
    field->setDecimals(1);
    field->setSingleStep(0.1);
    field->setRange(0, maximum);
    field->setSuffix(QStringLiteral(" s"));
    field->setAccessibleName(name);
    field->setFont(fixedDigits(field->font()));
    return field;
}

void showSeconds(QDoubleSpinBox* field, double seconds) {
    // An equal value returns early, so text still being typed is not rewritten by the refresh it
    // caused. The tolerance absorbs the rounding of milliseconds divided by 1000. A finer value
    // such as 0.44 s shows as 0.4, and the blocker below keeps that rounding out of the document.
    if (std::abs(field->value() - seconds) < 1e-9)
        return;
    const QSignalBlocker blocker(field);
    field->setValue(seconds);
}

// The layout comes back without an owner: the caller must add it to another layout or set it on a
// widget. The parent given here owns the label.
QHBoxLayout* labelledRow(const QString& label, QWidget* control, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(label, parent));
    row->addStretch(1);
    row->addWidget(control);
    return row;
}

// Gives the music rows their named action (once per process).
void installTrackRowAccessibility();

// One choice of the music list.
class TrackRow : public SelectableRow {
  public:
    TrackRow(const QString& title, const QString& detail, std::function<void()> preview,
             std::function<void()> choose, QWidget* parent)
        : SelectableRow(std::move(choose), parent), title_(title) {
        // Before the name is set, which already asks for the row's accessible.
        installTrackRowAccessibility();
        setAccessibleName(title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(10);
        // An empty function means the row has nothing to play. That holds for "No music", for the
        // user's own file, and for catalogue tracks when there is no previewer; such rows show a
        // plain symbol instead of a button.
        if (preview) {
            auto* button =
                symbolButton("play.circle", kit::secondaryText(palette()), QString(), QString(), this);
            button->setIconSize(QSize(20, 20));
            QObject::connect(button, &QAbstractButton::clicked, this, std::move(preview));
            // Stored before the palette callback is registered, because drawPreviewSymbol reads
            // the button through this field.
            previewButton_ = button;
            kit::onPaletteChange(button, [this] { drawPreviewSymbol(); });
            row->addWidget(button);
        } else {
            auto* icon = new QLabel(this);
            kit::showSymbol(icon, "speaker.slash", kit::tertiaryText, 20);
            icon->setFixedWidth(20);
            icon->setAccessibleName(QString());
            row->addWidget(icon);
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        // One line each: in a narrow inspector a long title ends in an ellipsis rather than
        // widening the form past its edge.
        texts->addWidget(new kit::ElidedLabel(title, Qt::ElideRight, this));
        QLabel* detailLabel = new kit::ElidedLabel(detail, Qt::ElideRight, this);
        detailLabel->setFont(kit::styledFont(detailLabel->font(), "caption"));
        makeSecondary(detailLabel);
        texts->addWidget(detailLabel);
        row->addLayout(texts);
        row->addStretch(1);
        check_ = new QLabel(this);
        kit::showSymbol(check_, "checkmark", kit::roleColor(QPalette::Highlight), 16);
        check_->setFixedWidth(16);
        row->addWidget(check_);
        // Gives the button its first tooltip and accessible name, once previewButton_ and title_
        // are set.
        setPlaying(false);
    }

    void setChecked(bool checked) {
        // Must stay ahead of the early return: the new label is not hidden, while checked_ already
        // starts as false, so a first setChecked(false) still has to hide the mark.
        check_->setVisible(checked);
        if (checked == checked_)
            return;
        checked_ = checked;
        if (QAccessible::isActive()) {
            // The state passed here says which property changed, not its new value, so selected is
            // true even when the mark goes away. Assistive technology then reads the value through
            // TrackRowAccessible::state, which is why checked_ is updated first.
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    bool checked() const { return checked_; }

    void setPlaying(bool playing) {
        // Rows without a preview button have nothing to show. The test for an empty name lets the
        // constructor's first call through, although playing_ is already false then; later calls
        // with the same value return at once.
        if (!previewButton_ || (playing == playing_ && !previewButton_->accessibleName().isEmpty()))
            return;
        playing_ = playing;
        drawPreviewSymbol();
        previewButton_->setToolTip(playing ? QStringLiteral("Stop the preview")
                                           : QStringLiteral("Play a preview"));
        previewButton_->setAccessibleName(playing ? QStringLiteral("Stop preview of ") + title_
                                                  : QStringLiteral("Preview ") + title_);
    }
    QAbstractButton* previewButton() const { return previewButton_; }

    // In the colours of the button's palette, drawn again when light and dark switch.
    void drawPreviewSymbol() {
        // Needs a preview button. Both routes here ensure one: setPlaying checks for it, and the
        // palette callback is registered just for rows that have it.
        const QPalette& colours = previewButton_->palette();
        previewButton_->setIcon(playing_ ? symbolIcon("stop.circle.fill", colours.color(QPalette::Highlight))
                                         : symbolIcon("play.circle", kit::secondaryText(colours)));
    }

  private:
    QString title_;
    QAbstractButton* previewButton_ = nullptr;
    QLabel* check_;
    bool checked_ = false;
    bool playing_ = false;
};

// Listed by actionNames and compared in doAction; sharing one constant keeps the two equal.
const QString useThisTrack = QStringLiteral("Use this track");

// A music row as assistive technology sees it: a button, selected while its music is the document's,
// whose named action chooses it as a click does.
class TrackRowAccessible final : public QAccessibleWidget {
  public:
    explicit TrackRowAccessible(TrackRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    // The cast holds because the constructor accepts nothing but a TrackRow.
    TrackRow* row() const { return static_cast<TrackRow*>(widget()); }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Reads the same flag that TrackRow::setChecked updates before it sends its event.
        state.selected = row()->checked();
        return state;
    }
    QStringList actionNames() const override { return {useThisTrack}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override {
        if (action == useThisTrack)
            row()->activate();
    }
};

// TrackRow has no Q_OBJECT macro, so the class name Qt passes in is that of a base class and
// cannot identify it; the dynamic_cast does. A null result lets Qt go on to its other factories
// and its standard interface.
QAccessibleInterface* trackRowFactory(const QString&, QObject* object) {
    if (auto* row = dynamic_cast<TrackRow*>(object))
        return new TrackRowAccessible(row);
    return nullptr;
}

// Defined down here because the factory needs the complete TrackRow, while TrackRow's constructor
// already calls this function. The static's initialiser runs on the first call and is skipped
// afterwards.
void installTrackRowAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(trackRowFactory);
        return true;
    }();
    (void)installed;
}

// A row stands for a position in the document's audio list and holds no copy of the clip. Each
// edit reads the list afresh and changes the entry at index_. RowList compares the file names in
// order, so adding or removing a clip makes new rows with new positions, even when two clips use
// the same file.
class AudioClipRow : public SelectableRow {
  public:
    AudioClipRow(ReviewModel& model, std::int64_t index, const AudioClip& clip, QWidget* parent)
        : SelectableRow([&model, index] { seekToClip(model, index); }, parent), model_(model), index_(index) {
        setObjectName(QStringLiteral("audio-%1").arg(index));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 2, 4, 2);
        column->setSpacing(6);
        auto* top = new QHBoxLayout;
        icon_ = new QLabel(this);
        kit::onPaletteChange(icon_, [this] { drawClipSymbol(); });
        top->addWidget(icon_);
        // Cut in the middle, so a long file name keeps its extension.
        name_ = new kit::ElidedLabel(lastComponent(clip.file), Qt::ElideMiddle, this);
        top->addWidget(name_, 1);
        start_ = plainLabel(QString(), this);
        start_->setFont(fixedDigits(start_->font()));
        makeSecondary(start_);
        top->addWidget(start_);
        QAbstractButton* remove =
            symbolButton("trash", kit::roleColor(QPalette::WindowText), QStringLiteral("Remove this audio"),
                         QStringLiteral("Remove ") + lastComponent(clip.file), this);
        top->addWidget(remove);
        column->addLayout(top);
        QObject::connect(remove, &QAbstractButton::clicked, this, [this] { model_.removeAudio(index_); });

        auto* volumeRow = new QHBoxLayout;
        volumeRow->addWidget(plainLabel(QStringLiteral("Volume"), this));
        volume_ = volumeSlider(QStringLiteral("Volume"), this);
        volumeRow->addWidget(volume_, 1);
        column->addLayout(volumeRow);
        // Dividing by 100.0 keeps the fraction: 80 becomes 0.8, where integer division would give
        // 0. The key carries the position, so the third row uses "audio-volume-2".
        QObject::connect(volume_, &QSlider::valueChanged, this, [this](int hundredths) {
            editClip("Audio Volume", "audio-volume-" + std::to_string(index_),
                     [hundredths](AudioClip& clip) { clip.volume = hundredths / 100.0; });
        });
        duck_ = makeSwitch(QStringLiteral("Dip the music"), this);
        column->addWidget(duck_);
        // Switching on stores no value rather than true, because showClip reads a missing value as
        // on. Switching off stores an explicit false.
        QObject::connect(duck_, &QCheckBox::toggled, this, [this](bool on) {
            editClip("Ducking", std::nullopt,
                     [on](AudioClip& clip) { clip.duck = on ? std::nullopt : std::optional<bool>(false); });
        });
        // The handlers above are already connected, but showClip sets the slider and the switch
        // silently, so making a row edits nothing.
        showClip(clip);
    }

    // In the label's palette, drawn again when light and dark switch; none before the clip is shown.
    void drawClipSymbol() {
        // The symbol's name is kept on the label as a property, so a palette change can redraw it
        // without the clip at hand.
        const QString symbol = icon_->property("symbol").toString();
        if (!symbol.isEmpty())
            icon_->setPixmap(
                symbolIcon(symbol.toStdString(), kit::secondaryText(icon_->palette())).pixmap(16, 16));
    }

    // Fills in what the document may leave out: no volume means 1.0, which puts the slider at 100,
    // and no duck value means the music dips.
    void showClip(const AudioClip& clip) {
        const bool ducks = clip.duck.value_or(true);
        icon_->setProperty("symbol", ducks ? QStringLiteral("waveform") : QStringLiteral("speaker.wave.2"));
        drawClipSymbol();
        name_->setText(lastComponent(clip.file));
        start_->setText(QString::fromStdString(durationText(model_.startMs(clip), true)));
        showVolume(volume_, clip.volume.value_or(1.0));
        inspector::setChecked(duck_, ducks);
    }

  private:
    static void seekToClip(ReviewModel& model, std::int64_t index) {
        // Looks the clip up at the moment of the click, so the jump uses its present start. A
        // position past the end of the list, or a missing list, does nothing.
        const auto& audio = model.document().audio;
        if (audio && index < static_cast<std::int64_t>(audio->size()))
            model.seekToRawMs(model.startMs((*audio)[static_cast<std::size_t>(index)]));
    }

    // The list as it is now, with this row's clip changed; nothing when the clip is gone.
    void editClip(const std::string& actionName, const std::optional<std::string>& key,
                  const std::function<void(AudioClip&)>& change) {
        const auto& audio = model_.document().audio;
        if (!audio || index_ >= static_cast<std::int64_t>(audio->size()))
            return;
        // Works on a copy of the whole list and puts it back in one edit. A volume change thus
        // leaves the clip's other values and all other clips as they were.
        std::vector<AudioClip> clips = *audio;
        change(clips[static_cast<std::size_t>(index_)]);
        model_.edit(actionName, key, [&](RenderDocument& document) { document.audio = clips; });
    }

    ReviewModel& model_;
    std::int64_t index_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* start_;
    QSlider* volume_;
    QCheckBox* duck_;
};

// Two sources drive this tab. The document, through refresh, decides which sections and rows exist
// and what they show; the previewer, through refreshPlaying, changes nothing but the play and stop
// symbols. Previewing a track therefore leaves the document alone, and choosing one is a separate
// click on its row.
class SoundInspector : public InspectorForm {
  public:
    SoundInspector(ReviewModel& model, InspectorServices& services, QWidget* parent)
        : InspectorForm(QStringLiteral("Sound"), parent),
          model_(model),
          catalogue_(services.catalogue ? *services.catalogue : MusicCatalog::tracks()),
          previewer_(services.makePreviewer ? services.makePreviewer() : nullptr) {
        Section music = addSection(
            QStringLiteral("Music"),
            QStringLiteral(
                "Every track is free to use in App Store previews, ads and posts; no credit needed."));
        musicRows_ = music.body;
        musicFrame_ = music.frame;

        Section audio =
            addSection(QStringLiteral("Your audio"),
                       QStringLiteral("Voice recordings, sound effects or your own music, placed at "
                                      "the playhead. The music dips while they play."));
        auto* clipRows = new QVBoxLayout;
        clipRows->setSpacing(8);
        audio.body->addLayout(clipRows);
        clips_ = std::make_unique<RowList<AudioClipRow, std::string>>(clipRows);
        auto* buttons = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("Add Audio File\u2026"), audio.frame);
        auto* mine = new QPushButton(QStringLiteral("Use My Music\u2026"), audio.frame);
        buttons->addWidget(add);
        buttons->addWidget(mine);
        buttons->addStretch(1);
        audio.body->addLayout(buttons);
        QObject::connect(add, &QPushButton::clicked, this, [this] {
            if (const auto file = chooseFile(QStringLiteral("Add Audio File"))) {
                // Read once the dialog has closed, so the clip lands where the playhead is at that
                // moment. Cancelling skips the edit altogether.
                const double atMs = model_.rawPlayheadMs();
                model_.edit("Add Audio", std::nullopt,
                            [&](RenderDocument& document) { addAudio(document, *file, atMs); });
            }
        });
        QObject::connect(mine, &QPushButton::clicked, this, [this] {
            if (const auto file = chooseFile(QStringLiteral("Use My Music")))
                model_.edit("Choose Music File", std::nullopt,
                            [&](RenderDocument& document) { useMusicFile(document, *file); });
        });

        subscription_ = model_.observe([this] { refresh(); });
        if (previewer_)
            previewerSubscription_ = previewer_->observe([this] { refreshPlaying(); });
        // Runs after the layouts and clips_ exist. With noneRow_ still null, this first call
        // builds the music list.
        refresh();
    }

    ~SoundInspector() override {
        // Unsubscribes before stopping, so a notification from stop cannot reach refreshPlaying
        // while the tab is being destroyed.
        previewerSubscription_.reset();
        if (previewer_)
            previewer_->stop();
    }

  protected:
    void hideEvent(QHideEvent* event) override {
        // No preview goes on playing behind another view.
        if (previewer_)
            previewer_->stop();
        InspectorForm::hideEvent(event);
    }

  private:
    std::optional<std::filesystem::path> chooseFile(const QString& title) {
        QFileDialog dialog(this, title);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(audioFilter);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QString chosen = dialog.selectedFiles().front();
        // Checks the path once more after the dialog: a folder, or a file that has vanished since,
        // counts as no choice, just like cancelling.
        if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
            return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    }

    void refresh() {
        refreshLevels();
        refreshMusic();
        refreshClips();
    }

    void refreshMusic() {
        const MusicRowChecks checks = musicRowChecks(model_.document());
        // The rows are made again on the first call and when the user's file appears, changes or
        // goes away. Picking another catalogue track while no file is in use just moves the check
        // mark, so the rows keep their focus.
        if (!noneRow_ || checks.file != shownFile_) {
            shownFile_ = checks.file;
            clearLayout(musicRows_);
            // Emptied together with the layout, because these pointers lead to rows that are about
            // to be deleted. noneRow_ and fileRow_ are replaced or cleared below for the same
            // reason.
            trackRows_.clear();
            noneRow_ = new TrackRow(
                QStringLiteral("No music"), QStringLiteral("Silent"), {},
                [this] { model_.chooseMusicTrack(std::nullopt, "Remove Music"); }, musicFrame_);
            musicRows_->addWidget(noneRow_);
            noneRow_->show();
            fileRow_ = nullptr;
            // This row exists just while the user's file is the music, so it is shown as checked
            // and a click on it has nothing to do.
            if (checks.file) {
                fileRow_ = new TrackRow(
                    lastComponent(*checks.file), QStringLiteral("Your file"), {}, [] {}, musicFrame_);
                musicRows_->addWidget(fileRow_);
                fileRow_->show();
            }
            for (const MusicTrack& track : catalogue_) {
                // Stays empty without a previewer, which tells TrackRow to leave out the play
                // button. Otherwise it holds its own copy of the track, independent of the loop
                // variable.
                std::function<void()> preview;
                if (previewer_)
                    preview = [this, track] { previewer_->toggle(track); };
                auto* row = new TrackRow(
                    QString::fromStdString(track.title), QString::fromStdString(trackDetail(track)),
                    std::move(preview),
                    [this, id = track.id] { model_.chooseMusicTrack(id, "Choose Music"); }, musicFrame_);
                row->setObjectName(QString::fromStdString("track-" + track.id));
                musicRows_->addWidget(row);
                row->show();
                trackRows_.push_back(row);
            }
        }
        noneRow_->setChecked(checks.none);
        if (fileRow_)
            fileRow_->setChecked(true);
        // Row i was made from catalogue_[i], so the two are matched by position.
        for (std::size_t i = 0; i < trackRows_.size(); ++i)
            trackRows_[i]->setChecked(checks.track == catalogue_[i].id);
        // New rows start out as stopped; this restores the stop symbol on a track that was playing
        // before the rebuild.
        refreshPlaying();
    }

    void refreshPlaying() {
        const std::optional<std::string> playing = previewer_ ? previewer_->playing() : std::nullopt;
        // When nothing is playing the optional is empty and equals no id, so each row goes back to
        // its play symbol.
        for (std::size_t i = 0; i < trackRows_.size(); ++i)
            trackRows_[i]->setPlaying(playing == catalogue_[i].id);
    }

    void refreshLevels() {
        const std::optional<MusicSettings>& music = model_.document().music;
        // The level controls exist just while the document has music. levels_ tells whether they
        // do: once it is null, volume_, fadeIn_ and the other control pointers must not be used
        // until buildLevels sets them again.
        if (!music) {
            retire(levels_);
            levels_ = nullptr;
            return;
        }
        if (!levels_)
            buildLevels();
        showVolume(volume_, music->volume.value_or(1.0));
        showSeconds(fadeIn_, music->fadeInMs.value_or(400) / 1000);
        // An automatic fade-out is stored as a missing length. The seconds field is then hidden
        // and keeps its last value, since there is none to show.
        setChecked(automaticFadeOut_, !music->fadeOutMs);
        fadeOutRow_->setVisible(music->fadeOutMs.has_value());
        if (music->fadeOutMs)
            showSeconds(fadeOut_, *music->fadeOutMs / 1000);
        setChecked(loop_, music->loop.value_or(true));
        int dip = 2;  // -12 dB, also for a level off the list
        // A level of -9 matches no entry and shows as "-12 dB". Showing it does not change the
        // document, as the handler listens to the user's choices alone.
        for (std::size_t i = 0; i < dipChoices.size(); ++i) {
            if (music->duckDb == dipChoices[i].decibels)
                dip = static_cast<int>(i);
        }
        const QSignalBlocker blocker(dip_);
        dip_->setCurrentIndex(dip);
    }

    void buildLevels() {
        // Position 0 puts the levels above the music list, although they are built after it. The
        // controls start with placeholder values, and refreshLevels fills them in right after this
        // returns.
        Section levels = insertSection(
            0, QStringLiteral("Level"),
            QStringLiteral("Mixed to a steady, platform-friendly loudness. The fade-out ends on a bar "
                           "of the music."));
        levels_ = levels.frame;
        QWidget* frame = levels.frame;
        // Shown once its rows are in, so they show with it.
        frame->hide();
        volume_ = volumeSlider(QStringLiteral("Music volume"), frame);
        volume_->setMinimumWidth(120);
        levels.body->addLayout(labelledRow(QStringLiteral("Volume"), volume_, frame));
        QObject::connect(volume_, &QSlider::valueChanged, this,
                         [this](int hundredths) { model_.setMusicVolume(hundredths / 100.0); });

        fadeIn_ = secondsField(5, QStringLiteral("Fade in"), frame);
        levels.body->addLayout(labelledRow(QStringLiteral("Fade in"), fadeIn_, frame));
        // The limit of 5 s stands both in the field's range and in the clamp, as does 8 s for the
        // fade-out; a new limit has to go into both places.
        QObject::connect(fadeIn_, &QDoubleSpinBox::valueChanged, this,
                         [this](double seconds) { model_.setFadeIn(std::clamp(seconds, 0.0, 5.0)); });

        automaticFadeOut_ = makeSwitch(QStringLiteral("Automatic fade-out"), frame);
        levels.body->addWidget(automaticFadeOut_);
        QObject::connect(automaticFadeOut_, &QCheckBox::toggled, this,
                         [this](bool on) { model_.setAutomaticFadeOut(on); });

        // The label and field sit in a widget of their own because a layout cannot be hidden, and
        // refreshLevels hides the pair as one.
        fadeOutRow_ = new QWidget(frame);
        fadeOut_ = secondsField(8, QStringLiteral("Fade out"), fadeOutRow_);
        auto* fadeOutLayout = labelledRow(QStringLiteral("Fade out"), fadeOut_, fadeOutRow_);
        // A layout set on a widget gets the style's margins; without them this row lines up with
        // the others.
        fadeOutLayout->setContentsMargins(0, 0, 0, 0);
        fadeOutRow_->setLayout(fadeOutLayout);
        levels.body->addWidget(fadeOutRow_);
        QObject::connect(fadeOut_, &QDoubleSpinBox::valueChanged, this,
                         [this](double seconds) { model_.setFadeOut(std::clamp(seconds, 0.0, 8.0)); });

        loop_ = makeSwitch(QStringLiteral("Loop when the video is longer"), frame);
        levels.body->addWidget(loop_);
        QObject::connect(loop_, &QCheckBox::toggled, this, [this](bool on) { model_.setLoop(on); });

        dip_ = new QComboBox(frame);
        dip_->setAccessibleName(QStringLiteral("Dip under audio"));
        for (const DipChoice& choice : dipChoices)
            dip_->addItem(QString::fromUtf8(choice.title), choice.decibels);
        levels.body->addLayout(labelledRow(QStringLiteral("Dip under audio"), dip_, frame));
        QObject::connect(dip_, &QComboBox::activated, this,
                         [this](int index) { model_.setDucking(dip_->itemData(index).toDouble()); });
        frame->show();
    }

    void refreshClips() {
        // A missing list becomes an empty one, so RowList removes the remaining rows.
        const std::vector<AudioClip> clips = model_.document().audio.value_or(std::vector<AudioClip>{});
        // Rows stand for positions: a list whose files changed is made again.
        clips_->update(
            clips, [](const AudioClip& clip) { return clip.file; },
            [this](std::size_t index, const AudioClip& clip, QWidget* parent) {
                return new AudioClipRow(model_, static_cast<std::int64_t>(index), clip, parent);
            },
            [](AudioClipRow& row, const AudioClip& clip) { row.showClip(clip); });
    }

    ReviewModel& model_;
    // A reference, not a copy: the list must outlive this tab and keep its length and order,
    // because trackRows_ is matched to it by position.
    const std::vector<MusicTrack>& catalogue_;
    // Null when the services offer no way to make one, so each use checks it first.
    std::unique_ptr<TrackPreviewer> previewer_;

    QVBoxLayout* musicRows_;
    QWidget* musicFrame_;
    TrackRow* noneRow_ = nullptr;
    TrackRow* fileRow_ = nullptr;
    std::vector<TrackRow*> trackRows_;
    // The user's file the present rows were built for, compared in refreshMusic to decide on a
    // rebuild.
    std::optional<std::string> shownFile_;

    QWidget* levels_ = nullptr;
    QSlider* volume_ = nullptr;
    QDoubleSpinBox* fadeIn_ = nullptr;
    QCheckBox* automaticFadeOut_ = nullptr;
    QWidget* fadeOutRow_ = nullptr;
    QDoubleSpinBox* fadeOut_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QComboBox* dip_ = nullptr;

    std::unique_ptr<RowList<AudioClipRow, std::string>> clips_;

    // The subscriptions come after the fields their callbacks use, so they are destroyed before
    // them.
    Observers::Subscription subscription_;
    Observers::Subscription previewerSubscription_;
};

}  // namespace

QWidget* makeSoundInspector(ReviewModel& model, InspectorServices& services, QWidget* parent) {
    return new SoundInspector(model, services, parent);
}

}  // namespace clipmoor::inspector
