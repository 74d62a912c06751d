/*
 * Drives the kit's widgets, colours, symbols and tints inside a real Qt application and checks
 * what they draw and report. Every test calls `testing::application()` first, because palettes,
 * pixmaps and widgets need a running application. Appearance is state of the whole process: tests
 * that switch it with `applyAppearance` do so before reading colours, and go back to
 * `Appearance::system` for whatever runs next. Expectations come from golden images, from measured
 * contrast and colour distance, or from values recomputed out of the current palette. Copy
 * feedback runs on a `ManualClock` moved by hand, while the recording dot's pulse is awaited in
 * real time.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"
#include "AppViews/kit/KitWidgets.h"
#include "AppViews/kit/SegmentedControl.h"
#include "AppViews/main/Appearance.h"
#include "AppViewsTestSupport.h"
#include "AppearanceTestSupport.h"
#include "DemoCoreTesting/ManualClock.h"

namespace clipmoor {
namespace {

using namespace std::chrono;

// Builds the whole gallery anew for each appearance and compares it with the golden image of that
// name. A second build is needed because several pieces are handed finished colours or pixmaps,
// which a later switch would not redraw.
TEST(KitGallery, EveryPieceDrawsInBothAppearances) {
    testing::application();
    for (const auto& [appearance, name] : {std::pair{Appearance::light, "kit-gallery-light"},
                                           std::pair{Appearance::dark, "kit-gallery-dark"}}) {
        // Has to come before the gallery exists: `kit::brand(gallery.palette())` and the symbol
        // pixmaps below are worked out from the palette in force at that moment.
        applyAppearance(appearance);
        // Declared before the gallery, so it is destroyed after it; the copy field inside the
        // gallery depends on this clock.
        testing::ManualClock clock;
        QWidget gallery;
        // The layout belongs to the gallery, and widgets put into it or into its nested layouts
        // become the gallery's children. That is why nothing created with `new` here is deleted by
        // hand.
        auto* grid = new QGridLayout(&gallery);
        int column = 0;
        for (const auto& badge :
             {TakeBadge{"Check", "exclamationmark.triangle.fill", TakeBadge::Tone::warning, "a"},
              TakeBadge{"Exported", "checkmark.circle.fill", TakeBadge::Tone::positive, {}},
              TakeBadge{"Replay", "arrow.triangle.2.circlepath", TakeBadge::Tone::neutral, {}},
              TakeBadge{"Imported", "square.and.arrow.down", TakeBadge::Tone::neutral, {}},
              TakeBadge{"Live", "record.circle.fill", TakeBadge::Tone::recording, {}}})
            grid->addWidget(new kit::StatusBadge(badge), 0, column++);
        grid->addWidget(new kit::StatusDot(kit::brand(gallery.palette())), 1, 0);
        grid->addWidget(new kit::StatusDot(kit::recording()), 1, 1);
        // `true` asks for reduced motion, which keeps the dot at full opacity. A pulsing dot would
        // make the image depend on the instant it was taken.
        grid->addWidget(new kit::RecordingDot(true), 1, 2);
        column = 0;
        for (const auto& background : Background::all()) {
            auto* swatch = new kit::BackgroundSwatch(background);
            swatch->setFixedSize(90, 60);
            // Four swatches to a row from row 2: index 5 lands in row 3, column 1. Eight fill rows
            // 2 and 3; a ninth would land in row 4, which the copy field takes, so the rows below
            // would have to move.
            grid->addWidget(swatch, 2 + column / 4, column % 4);
            ++column;
        }
        grid->addWidget(new kit::CopyField("Set up Clipmoor for me", QStringLiteral("agent prompt"), clock),
                        4, 0, 1, 4);
        // The symbols of the toolbars, tabs and permission rows, and the app's icon.
        auto* symbols = new QHBoxLayout;
        for (const char* name : {"square.and.arrow.up", "stop.fill", "gearshape", "sparkles", "hand.raised",
                                 "accessibility", "rectangle.dashed.badge.record"}) {
            auto* symbol = new QLabel;
            // Draws the pixmap once in the given colour, unlike `showSymbol` further down, which
            // takes a function of the palette and can draw again.
            symbol->setPixmap(kit::symbolPixmap(name, gallery.palette().color(QPalette::WindowText), 24));
            symbols->addWidget(symbol);
        }
        auto* icon = new QLabel;
        icon->setPixmap(kit::appIcon().pixmap(48, 48));
        symbols->addWidget(icon);
        for (const char* name : {"chevron.down", "chevron.up"}) {
            auto* chevron = new QLabel;
            kit::showSymbol(chevron, name, kit::secondaryText, 12);
            symbols->addWidget(chevron);
        }
        grid->addLayout(symbols, 5, 0, 1, 4);
        // The controls: a segmented control with its second segment chosen, a prominent button
        // enabled and disabled, the separator, and the text styles.
        auto* controls = new QHBoxLayout;
        auto* segments = new kit::SegmentedControl;
        for (const char* title : {"Subtle", "Default", "Punchy", "Off"})
            segments->addSegment(QString::fromUtf8(title));
        // `choose` takes the segment's button, not an index, so the button is looked up first;
        // position 1 is "Default".
        segments->choose(segments->segments().at(1));
        controls->addWidget(segments);
        for (bool enabled : {true, false}) {
            auto* prominent = new QToolButton;
            prominent->setText(QStringLiteral("Export\u2026"));
            prominent->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            kit::makeProminent(prominent);
            kit::showSymbolIcon(prominent, "square.and.arrow.up", kit::roleColor(QPalette::ButtonText));
            prominent->setEnabled(enabled);
            controls->addWidget(prominent);
        }
        controls->addStretch(1);
        // Spans five columns because the badges in row 0 occupy columns 0 to 4.
        grid->addLayout(controls, 6, 0, 1, 5);
        grid->addWidget(new kit::Separator, 7, 0, 1, 5);
        auto* texts = new QHBoxLayout;
        // The entries are functions from a palette to a colour, not colours, so `tint` can work
        // the colour out again when the palette changes.
        const std::pair<const char*, kit::PaletteColor> styles[] = {
            {"Secondary", kit::secondaryText},
            {"Tertiary text", kit::tertiaryTextColor},
            {"Warning", kit::warningText},
        };
        for (const auto& [title, color] : styles) {
            auto* text = new QLabel(QString::fromUtf8(title));
            text->setFont(kit::styledFont(text->font(), "caption"));
            kit::tint(text, QPalette::WindowText, color);
            texts->addWidget(text);
        }
        texts->addStretch(1);
        grid->addLayout(texts, 8, 0, 1, 5);
        gallery.show();
        // Nothing is captured until the window is on screen. A failure here leaves the test at
        // once, since comparing an unexposed window would tell nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
        testing::screenshot(gallery, name);
        // An expectation and not an assertion, so a difference in the light image still lets the
        // dark one be drawn and compared.
        EXPECT_TRUE(testing::matchesGolden(gallery, name));
    }
    applyAppearance(Appearance::system);
}

// The palette passed in decides the variant, so the application palette is fetched again after
// each switch. The last lines check how a setting's text becomes an appearance: case is ignored,
// and an absent value means the system's.
TEST(KitColors, BrandTakesItsDarkVariantOnADarkWindow) {
    testing::application();
    applyAppearance(Appearance::dark);
    // `QColor` equality is exact on 16-bit channels, so the expected colour is built from the same
    // fractions. 0.31 becomes 20316 this way, but 20303 when it goes through the 8-bit value 79.
    EXPECT_EQ(kit::brand(QApplication::palette()), QColor::fromRgbF(0.31f, 0.91f, 0.68f));
    applyAppearance(Appearance::light);
    EXPECT_EQ(kit::brand(QApplication::palette()), QColor::fromRgbF(0.12f, 0.62f, 0.45f));
    applyAppearance(Appearance::system);
    EXPECT_EQ(appearanceOf(std::string("DARK")), Appearance::dark);
    EXPECT_EQ(appearanceOf(std::string("")), Appearance::system);
    EXPECT_EQ(appearanceOf(std::nullopt), Appearance::system);
}

// Every badge tone and text style reads as small text (4.5:1) on the window and on a list, in
// light and dark; so does the highlighted text on the accent face of a prominent button or a
// chosen segment. The ratios are worked out here, not by the kit's own function.
TEST(KitColors, EveryBadgeAndTextStyleReadsInBothAppearances) {
    testing::application();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        applyAppearance(appearance);
        const QPalette palette = QApplication::palette();
        const char* shown = appearance == Appearance::light ? "light" : "dark";
        // Five tones on two grounds in two appearances make twenty badge checks; the text styles
        // are measured on the same two grounds.
        for (QPalette::ColorRole ground : {QPalette::Window, QPalette::Base}) {
            const QColor background = palette.color(ground);
            for (TakeBadge::Tone tone :
                 {TakeBadge::Tone::positive, TakeBadge::Tone::warning, TakeBadge::Tone::neutral,
                  TakeBadge::Tone::accent, TakeBadge::Tone::recording}) {
                // The ink is seen against the capsule as it looks once laid over the ground, so
                // the two are combined before the ratio is taken.
                const QColor capsule = kit::over(kit::badgeFill(tone, palette), background);
                EXPECT_GE(testing::contrastRatio(kit::badgeInk(tone, palette), capsule), 4.5)
                    << shown << " badge tone " << static_cast<int>(tone) << " on role " << ground;
                // The capsule keeps the tone's hue: the ink is the tone's own, only darker or lighter.
                if (tone != TakeBadge::Tone::neutral) {
                    // Hue is a fraction of the colour circle, so 0.02 allows 7.2 degrees of drift.
                    // `hslHueF` gives -1 for a colour without hue, so the comparison has meaning
                    // for coloured tones, and neutral is left out.
                    EXPECT_NEAR(kit::badgeInk(tone, palette).hslHueF(), kit::tone(tone, palette).hslHueF(),
                                0.02)
                        << shown << " tone " << static_cast<int>(tone);
                }
            }
            // These are drawn straight on the ground without a capsule, so their contrast is taken
            // against the background itself.
            const std::pair<const char*, QColor> styles[] = {
                {"text", palette.color(QPalette::WindowText)},
                {"secondary", kit::secondaryText(palette)},
                {"tertiary text", kit::tertiaryTextColor(palette)},
                {"warning", kit::warningText(palette)},
            };
            for (const auto& [name, color] : styles)
                EXPECT_GE(testing::contrastRatio(color, background), 4.5)
                    << shown << " " << name << " on role " << ground;
        }
        EXPECT_GE(testing::contrastRatio(palette.color(QPalette::HighlightedText), kit::accentFill(palette)),
                  4.5)
            << shown;
        // Bounds the fill from the other side: the contrast check alone would also pass for a
        // colour far from the user's accent.
        EXPECT_LT(testing::colorDistance(kit::accentFill(palette), palette.color(QPalette::Highlight)), 80)
            << shown << ": the fill is still the accent";
    }
    applyAppearance(Appearance::system);
}

// The chosen segment stands out from the others by far, in both appearances, and the prominent
// button's face is the accent fill with its text readable on it; disabled, it is not.
TEST(KitControls, TheChosenSegmentAndTheProminentButtonStandOut) {
    testing::application();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        applyAppearance(appearance);
        const char* shown = appearance == Appearance::light ? "light" : "dark";
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* segments = new kit::SegmentedControl;
        for (const char* title : {"Bug", "Idea", "Question", "Praise"})
            segments->addSegment(QString::fromUtf8(title));
        row->addWidget(segments);
        auto* prominent = new QToolButton;
        prominent->setText(QStringLiteral("Export\u2026"));
        kit::makeProminent(prominent);
        row->addWidget(prominent);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A real click on "Question", so the control's own mouse handling makes the choice; the
        // gallery test goes through `choose` instead.
        QTest::mouseClick(segments->segments().at(2), Qt::LeftButton);
        testing::settle(window);
        // Asserted because all the colour comparisons below take segment 2 as the chosen one.
        ASSERT_TRUE(segments->segments().at(2)->isChecked());
        const QPalette palette = window.palette();
        std::vector<QColor> faces;
        // Reduces each segment to one colour, in segment order, so `faces[i]` belongs to segment
        // `i`.
        for (QAbstractButton* segment : segments->segments())
            faces.push_back(testing::dominantColor(segment->grab().toImage()));
        // The unchosen segments. Each must lie at least 120 from the chosen face and less than 8
        // from segment 0, so a control that merely gave every segment a different colour would
        // fail.
        for (std::size_t other : {0u, 1u, 3u}) {
            EXPECT_GE(testing::colorDistance(faces[2], faces[other]), 120) << shown << " segment " << other;
            EXPECT_LT(testing::colorDistance(faces[other], faces[0]), 8) << shown << " unchosen alike";
        }
        EXPECT_GE(testing::contrastRatio(palette.color(QPalette::HighlightedText), faces[2]), 4.5) << shown;

        const QColor face = testing::dominantColor(prominent->grab().toImage());
        EXPECT_LT(testing::colorDistance(face, kit::accentFill(palette)), 4) << shown;
        EXPECT_GE(testing::contrastRatio(palette.color(QPalette::HighlightedText), face), 4.5) << shown;
        // The enabled face was grabbed above, before this change; the button is grabbed again so
        // that its disabled look is measured.
        prominent->setEnabled(false);
        const QColor disabled = testing::dominantColor(prominent->grab().toImage());
        EXPECT_GE(testing::colorDistance(disabled, kit::accentFill(palette)), 120)
            << shown << ": looks disabled";

        // None chosen, for a value no segment offers.
        segments->choose(nullptr);
        // Segment 2 was still chosen from the click, so this shows that null clears an earlier
        // choice and does not just leave a fresh control alone.
        for (QAbstractButton* segment : segments->segments())
            EXPECT_FALSE(segment->isChecked());
    }
    applyAppearance(Appearance::system);
}

// A name counts as drawn when its pixmap has at least one pixel that is not fully transparent. The
// closing check fixes the other half of the contract: an unknown name gives a null pixmap.
TEST(KitIcons, EveryNamedSymbolDraws) {
    testing::application();
    for (const char* name : {"square.grid.2x2",
                             "record.circle.fill",
                             "waveform.path.ecg",
                             "macwindow",
                             "iphone",
                             "exclamationmark.triangle.fill",
                             "checkmark.circle.fill",
                             "arrow.triangle.2.circlepath",
                             "square.and.arrow.down",
                             "film.stack",
                             "folder",
                             "arrow.up.arrow.down",
                             "doc.on.doc",
                             "checkmark",
                             "drop.halffull",
                             "paintpalette",
                             "camera.viewfinder",
                             "captions.bubble",
                             "music.note",
                             "gauge.with.dots.needle.67percent",
                             "square.and.arrow.up",
                             "stop.fill",
                             "gearshape",
                             "hand.raised",
                             "accessibility",
                             "rectangle.dashed.badge.record",
                             "play.fill",
                             "pause.fill",
                             "gobackward",
                             "goforward",
                             "arrow.uturn.backward",
                             "arrow.uturn.forward",
                             "chevron.down",
                             "chevron.up"}) {
        // A null pixmap turns into an image of height 0, so the scan below does not run and
        // `inked` stays false: a missing symbol fails like a blank one.
        const QImage image = kit::symbolPixmap(name, Qt::black, 24).toImage();
        bool inked = false;
        // Both loops also test `inked`, so the scan stops at the first visible pixel.
        for (int y = 0; y < image.height() && !inked; ++y)
            for (int x = 0; x < image.width() && !inked; ++x)
                inked = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(inked) << name;
    }
    EXPECT_TRUE(kit::symbolPixmap("no.such.symbol", Qt::black, 24).isNull());
}

// A label faded to the secondary level and a symbol drawn in a palette colour follow a switch of
// appearance, nested in a window built in the other one.
TEST(KitTint, FadedTextAndSymbolsFollowTheAppearance) {
    testing::application();
    // The window is built in light so that the first pass of the loop, dark, is a real change.
    applyAppearance(Appearance::light);
    testing::ManualClock clock;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* hint = new QLabel(QStringLiteral("0 takes"), &window);
    kit::secondaryTint(hint);
    column->addWidget(hint);
    auto* symbol = new QLabel(&window);
    // Passes a function of the palette, not a colour, so the label's pixmap can be redrawn in the
    // new highlight after a switch.
    kit::showSymbol(symbol, "film.stack", kit::roleColor(QPalette::Highlight), 24);
    column->addWidget(symbol);
    auto* copy = new kit::CopyField("x", std::nullopt, clock, &window);
    column->addWidget(copy);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Goes there, back and there again, so a tint that reacted just to the first change, or in one
    // direction, would be caught.
    for (Appearance appearance : {Appearance::dark, Appearance::light, Appearance::dark}) {
        applyAppearance(appearance);
        testing::settle(window);
        // The expected colours come from the application's palette, while the values under test
        // are read from widgets nested in the window.
        const QPalette palette = QApplication::palette();
        EXPECT_EQ(hint->palette().color(QPalette::WindowText), kit::secondaryText(palette));
        // Compared pixel for pixel with a fresh drawing, so name and size must match those given
        // to `showSymbol` above.
        EXPECT_EQ(symbol->pixmap().toImage(),
                  kit::symbolPixmap("film.stack", palette.color(QPalette::Highlight), 24).toImage());
        // `QIcon` has no equality, so both icons are rendered at 16 and their images compared.
        EXPECT_EQ(copy->button()->icon().pixmap(16).toImage(),
                  kit::symbolIcon("doc.on.doc", palette.color(QPalette::ButtonText)).pixmap(16).toImage());
    }
    applyAppearance(Appearance::system);
}

// Each press keeps its own 1.6 s: a second press 1 s later does not prolong the first.
TEST(CopyField, ShowsCopiedFor1Point6SecondsFromEachPress) {
    testing::application();
    testing::ManualClock clock;
    int copies = 0;
    // The last argument is called on each press, which the count at the end relies on.
    kit::CopyField field("the prompt", std::nullopt, clock, nullptr, [&] { ++copies; });
    EXPECT_EQ(field.button()->accessibleName(), "Copy text");
    // The optional description goes into the accessible name; without one the name falls back to
    // "Copy text".
    kit::CopyField labelled("x", QStringLiteral("agent prompt"), clock);
    EXPECT_EQ(labelled.button()->accessibleName(), "Copy agent prompt");

    QTest::mouseClick(field.button(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the prompt");
    EXPECT_EQ(field.button()->text(), "Copied");
    EXPECT_EQ(field.button()->accessibleName(), "Copied");
    clock.advance(seconds(1));
    // The second press comes at 1.0 s, while the first is still showing; its own 1.6 s would run
    // until 2.6 s.
    QTest::mouseClick(field.button(), Qt::LeftButton);
    // 1000 + 599 = 1599 ms after the first press, the last millisecond at which "Copied" must
    // still show; the next step reaches 1600.
    clock.advance(milliseconds(599));
    EXPECT_TRUE(field.copied());
    clock.advance(milliseconds(1));
    EXPECT_FALSE(field.copied()) << "1.6 s after the first press";
    EXPECT_EQ(field.button()->text(), "Copy");
    // Moves on to 2.6 s, where the second press's time ends too. The count and the clipboard must
    // be unchanged, so running out of time neither copies again nor calls back.
    clock.advance(seconds(1));
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the prompt");
}

// The constructor's flag means reduced motion: `true` gives a dot fixed at full opacity, `false`
// one that fades in and out once shown.
TEST(RecordingDot, PulsesUnlessMotionIsReduced) {
    testing::application();
    kit::RecordingDot steady(true);
    kit::RecordingDot pulsing(false);
    steady.show();
    pulsing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pulsing));
    EXPECT_FALSE(steady.pulsing());
    EXPECT_EQ(steady.opacity(), 1.0);
    EXPECT_TRUE(pulsing.pulsing());
    // Waits on real time with events being processed, so the animation can advance. It returns as
    // soon as the opacity drops below 0.9 and fails after 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pulsing.opacity() < 0.9; }, 2000));
}

}  // namespace
}  // namespace clipmoor
