/*
 * Edits the title and subtitle of one of the document's two cards, chosen once by the end flag.
 * Typing sends the text to the model, whose notice runs refresh(); that compares the fields with
 * the document and writes back just what differs.
 */
#include "AppViews/export/CardSection.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "AppViews/kit/KitPainting.h"
#include "ExportLabels.h"

namespace clipmoor {

CardSection::CardSection(ReviewModel& model, bool end, QWidget* parent)
    : QWidget(parent), model_(model), end_(end) {
    setObjectName(end ? "endCard" : "titleCard");
    setAccessibleName(end ? "End card" : "Title card");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QLabel(end ? "End card" : "Title card", this);
    header->setFont(kit::styledFont(font(), "headline", QFont::DemiBold));
    layout->addWidget(header);

    auto* form = new QFormLayout;
    title_ = new QLineEdit(this);
    title_->setObjectName("title");
    title_->setPlaceholderText(end ? "Your app's name" : "What the video shows");
    subtitle_ = new QLineEdit(this);
    subtitle_->setObjectName("subtitle");
    subtitle_->setPlaceholderText(end ? "On the App Store" : "Optional");
    form->addRow("Title", title_);
    form->addRow("Subtitle", subtitle_);
    layout->addLayout(form);
    // textEdited is raised by the user's typing and not by setText(), so refresh() cannot set off
    // another edit. The field that was not edited is passed as nullopt.
    QObject::connect(title_, &QLineEdit::textEdited, this,
                     [this](const QString& text) { model_.setCard(end_, text.toStdString(), std::nullopt); });
    QObject::connect(subtitle_, &QLineEdit::textEdited, this,
                     [this](const QString& text) { model_.setCard(end_, std::nullopt, text.toStdString()); });

    layout->addWidget(exportui::dimmedLabel(
        end ? "Closes the video over its last moments." : "Opens the video for about two seconds.", this));

    // Both fields must exist by now, as refresh() sets them.
    subscription_ = model_.observe([this] { refresh(); });
    refresh();
}

void CardSection::refresh() {
    const std::optional<TextCard>& card = end_ ? model_.document().endCard : model_.document().titleCard;
    // A missing card, or a card without a subtitle, is shown as an empty field, which lets the
    // placeholder text appear.
    const QString title = card ? QString::fromStdString(card->title) : QString();
    const QString subtitle = card && card->subtitle ? QString::fromStdString(*card->subtitle) : QString();
    // Only a change from elsewhere (undo, another view) is written back: the cursor stays while typing.
    if (title_->text() != title)
        title_->setText(title);
    if (subtitle_->text() != subtitle)
        subtitle_->setText(subtitle);
}

}  // namespace clipmoor
