// Floor A plus, on a press of its first button, a second window with a scroll area of the same
// number of rows as the headers window: a link-like label and a two-line word-wrapped label.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int rows = argc > 1 ? std::atoi(argv[1]) : 20;
  QWidget window;
  window.setWindowTitle("floor A");
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Loading uplifting news..."));
  layout->addWidget(new QLabel("(theSunmere) version 0.4.7, g++ 12.2.0"));
  auto* begin = new QPushButton("Push this button to begin...");
  layout->addWidget(begin);
  layout->addWidget(new QPushButton("Experimental user interface"));
  QObject::connect(begin, &QPushButton::clicked, [rows] {
    auto* list = new QWidget;
    list->setWindowTitle("floor B list");
    auto* outer = new QVBoxLayout(list);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    auto* box = new QWidget;
    auto* rowsLayout = new QVBoxLayout(box);
    rowsLayout->addWidget(new QPushButton("Close"));
    for (int i = 0; i < rows; ++i) {
      rowsLayout->addWidget(new QLabel(QString("Volunteers rebuilt the old library after the flood, story %1").arg(i)));
      auto* author = new QLabel(QString("Author: maple_tern\nNumberOfComments: %1").arg(i * 37));
      author->setWordWrap(true);
      rowsLayout->addWidget(author);
    }
    area->setWidget(box);
    outer->addWidget(area);
    list->resize(680, 600);
    list->show();
  });
  window.show();
  return QApplication::exec();
}
