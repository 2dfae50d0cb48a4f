/*
 * Builds Qt widgets from descriptions of labels, buttons, links, boxes and scroll areas, and
 * prints the same descriptions for the log. A container realizes its items recursively and hands
 * them the same Realization, so the buttons and links of one tree post their taps to one queue.
 * Realizing leaves the description as it is, and a further call builds new Qt widgets.
 */
#include "toolkit/widgets.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "log/address_redaction.h"
#include "log/log.h"
#include "toolkit/details/application_keys.h"
#include "toolkit/details/dispatch_queue.h"
#include "toolkit/details/gui_thread.h"
#include "toolkit/details/link_label.h"
#include "toolkit/details/realized_widget.h"
#include "toolkit/details/tap_button.h"
#include "toolkit/details/url_launcher.h"
#include "toolkit/details/wrap_label.h"

namespace sunmere::toolkit {
namespace {

QString toQString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void Widget::realizeInto(QVBoxLayout& layout, const Realization& where) const { layout.addWidget(realize(where)); }

Label::Label(std::string text, bool wordWrap) : text_(std::move(text)), wordWrap_(wordWrap) {}

std::string Label::printedForm() const { return "Label{" + log::quoted(text_) + (wordWrap_ ? " wrap" : "") + "}"; }

QWidget* Label::realize(const Realization&) const {
  if (wordWrap_) return new WrapLabel(toQString(text_));
  auto* label = new QLabel(toQString(text_));
  // QLabel would otherwise guess the format and render text such as "<b>x</b>" as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

Button::Button(std::string text, std::function<void()> onTap) : text_(std::move(text)), onTap_(std::move(onTap)) {}

std::string Button::printedForm() const { return "Button{" + log::quoted(text_) + "}"; }

QWidget* Button::realize(const Realization& where) const {
  // A lone "&" would otherwise become a keyboard mnemonic and vanish from the text.
  auto* button = new TapButton(toQString(text_).replace('&', "&&"));
  // Uses the original text: with the ampersands doubled, "A & B" would be announced as "A && B".
  button->setAccessibleName(toQString(text_));
  if (!toolTip_.empty()) button->setToolTip(toQString(toolTip_));
  button->setDescriptionWhileRunning(toQString(descriptionWhileRunning_));
  QObject::connect(button, &QPushButton::clicked, [button, taps = where.taps, onTap = onTap_] {
    if (!onTap) return;
    button->tapQueued();
    // The tap can outlast the button, as when new content replaces it meanwhile, so the QPointer
    // is tested back on the GUI thread before tapFinished answers the earlier tapQueued.
    taps->post([onTap, button = QPointer<TapButton>(button)] {
      onTap();
      postToGui([button] {
        if (button) button->tapFinished();
      });
    });
  });
  addApplicationKeys(button, keysInEveryWindow_, [button] { button->click(); });
  // Ties the Qt widget to its description, by which Window::setContent asks findRealized for the
  // one to focus.
  markRealized(button, this);
  return button;
}

Hyperlink::Hyperlink(std::string text, std::optional<std::string> target, std::optional<std::string> shown)
    : text_(std::move(text)), target_(std::move(target)), shown_(std::move(shown)) {}

// Prints text_ even where shown_ replaces it on screen, so the log keeps the text as it was given.
std::string Hyperlink::printedForm() const {
  return "Hyperlink{" + log::quoted(text_) + " -> " + (target_ ? log::quoted(log::redactAddress(*target_)) : "none") +
         "}";
}

QWidget* Hyperlink::realize(const Realization& where) const {
  auto onTap = [taps = where.taps, target = target_] {
    if (target) taps->post([url = *target] { openUrl(url); });
  };
  auto* link = new LinkLabel(toQString(shown_.value_or(text_)), toQString(target_.value_or("")), onTap);
  // Falls back to the target; with neither, the link gets no description.
  if (auto description = description_ ? description_ : target_) link->setAccessibleDescription(toQString(*description));
  markRealized(link, this);
  return link;
}

VBox::VBox(std::vector<WidgetPtr> items) : items_(std::move(items)) {}

void VBox::append(WidgetPtr item) { items_.push_back(std::move(item)); }

std::string VBox::printedForm() const {
  std::string out = "VBox[";
  for (size_t i = 0; i < items_.size(); ++i) out += (i ? " " : "") + items_[i]->printedForm();
  return out + "]";
}

QWidget* VBox::realize(const Realization& where) const {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  fill(*layout, where);
  layout->addStretch(1);
  return box;
}

// A box inside a box adds only a layout to its parent's, without a widget or a stretch of its own;
// leftover height goes to the stretch that realize adds.
void VBox::realizeInto(QVBoxLayout& layout, const Realization& where) const {
  auto* nested = new QVBoxLayout;
  layout.addLayout(nested);
  fill(*nested, where);
}

void VBox::fill(QVBoxLayout& layout, const Realization& where) const {
  layout.setContentsMargins(0, 0, 0, 0);
  layout.setSpacing(kSpacing);
  for (const auto& item : items_) item->realizeInto(layout, where);
}

Scroll::Scroll(WidgetPtr content) : content_(std::move(content)) {}

std::string Scroll::printedForm() const { return "Scroll{" + content_->printedForm() + "}"; }

QWidget* Scroll::realize(const Realization& where) const {
  auto* area = new ListScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  // Focus goes straight to the content; the area still scrolls the focused item into view.
  area->setFocusPolicy(Qt::NoFocus);
  // The content follows the viewport's width, so wrapping labels wrap to it, and it scrolls
  // sideways only once its minimum width exceeds the viewport.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setWidget(content_->realize(where));
  return area;
}

}  // namespace sunmere::toolkit
