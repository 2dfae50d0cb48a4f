// The least a Qt 6 Widgets program does to show the main window's two labels and two buttons.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("floor A");
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Loading uplifting news..."));
  layout->addWidget(new QLabel("(theSunmere) version 0.4.7, g++ 12.2.0"));
  layout->addWidget(new QPushButton("Push this button to begin..."));
  layout->addWidget(new QPushButton("Experimental user interface"));
  window.show();
  return QApplication::exec();
}
