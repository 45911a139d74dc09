// The window of the floor programs: a main window with KELDAP's menus and three buttons.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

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
