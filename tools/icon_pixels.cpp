// Decodes a picture at build time into what the window icon is made of at run time: its width
// and height (32-bit, this machine's byte order), then its pixels as premultiplied ARGB32.
//   icon_pixels IN.png OUT
#include <QFile>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icon_pixels IN OUT\n");
    return 2;
  }
  QImage picture(QString::fromLocal8Bit(argv[1]));
  if (picture.isNull()) {
    std::fprintf(stderr, "icon_pixels: cannot read %s\n", argv[1]);
    return 1;
  }
  picture.convertTo(QImage::Format_ARGB32_Premultiplied);
  const quint32 size[2] = {static_cast<quint32>(picture.width()), static_cast<quint32>(picture.height())};
  QFile out(QString::fromLocal8Bit(argv[2]));
  bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                 out.write(reinterpret_cast<const char*>(size), sizeof size) == sizeof size;
  for (int y = 0; written && y < picture.height(); ++y)
    written = out.write(reinterpret_cast<const char*>(picture.constScanLine(y)), qint64{picture.width()} * 4) ==
              qint64{picture.width()} * 4;
  if (!written || !out.flush()) {
    std::fprintf(stderr, "icon_pixels: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
