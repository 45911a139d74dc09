// The window of the floor programs: a main window with KELDAP's menus and three buttons.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <cstdio>

inline void FillFloorWindow(QMainWindow &w, QApplication &app) {
    auto *file = w.menuBar()->addMenu("&File");
    file->addAction("&New");
    file->addAction("&Open");
    file->addAction("E&xit", &app, &QApplication::quit);
    w.menuBar()->addMenu("&Operation")->addAction("&Start");
    w.menuBar()->addMenu("&Help")->addAction("&About");
    auto *central = new QWidget;
    const char *names[] = {"Play", "Stop", "Pause"};
    for (int i = 0; i < 3; i++) (new QPushButton(names[i], central))->setGeometry(8 + i * 90, 120, 80, 28);
    w.setCentralWidget(central);
    w.resize(300, 200);
}

// What a recorder or player shows while it runs: a two-bar level meter over a one-line position
// text, both drawn whole at each repaint.  The sound thread sets the figures; the window thread
// paints them.
class LevelView : public QWidget {
  public:
    explicit LevelView(QWidget *parent) : QWidget(parent) {}

    void Set(int left, int right, uint64_t ms) {
        peak_[0].store(left, std::memory_order_relaxed);
        peak_[1].store(right, std::memory_order_relaxed);
        ms_.store(ms, std::memory_order_relaxed);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const int width = this->width() - 16;
        for (int c = 0; c < 2; c++) {
            int level = peak_[c].load(std::memory_order_relaxed) * width / 32768;
            p.fillRect(8, 4 + c * 10, width, 7, Qt::black);
            p.fillRect(8, 4 + c * 10, level, 7, Qt::green);
        }
        uint64_t ms = ms_.load(std::memory_order_relaxed);
        char text[64];
        snprintf(text, sizeof text, "Pos: %02u:%02u:%02u.%03u", (unsigned)(ms / 3600000), (unsigned)(ms / 60000 % 60),
                 (unsigned)(ms / 1000 % 60), (unsigned)(ms % 1000));
        p.setPen(palette().windowText().color());
        p.drawText(8, 40, QString::fromLatin1(text));
    }

  private:
    std::atomic<int> peak_[2]{};
    std::atomic<uint64_t> ms_{0};
};
