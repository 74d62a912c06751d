#pragma once
// The warning above the preview of a take that was not filmed clean: a header that counts the
// issues and, once clicked open, one line per issue in the log's order. It starts collapsed.

#include <QWidget>
#include <vector>

#include "DemoCore/documents/TakeLog.h"

class QAbstractButton;
class QLabel;

namespace clipmoor {

class IssuesBanner final : public QWidget {
  public:
    explicit IssuesBanner(std::vector<TakeIssue> issues, QWidget* parent = nullptr);

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QAbstractButton* header() const { return header_; }
    QString headerText() const;
    // The issue lines shown while expanded.
    const std::vector<QLabel*>& lines() const { return lines_; }
    // The chevron that says which way a click folds the banner.
    QLabel* chevron() const { return chevron_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Down while folded, up while open, in the secondary colour of the palette of the moment.
    void drawChevron();

    QAbstractButton* header_;
    QLabel* headerLabel_;
    QLabel* chevron_;
    std::vector<QLabel*> lines_;
    bool expanded_ = false;
};

}  // namespace clipmoor
