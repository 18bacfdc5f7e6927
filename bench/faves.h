#pragma once
// The pieces of the favourites benchmark (faves.cpp): the figures printed,
// the favourites document it lists, and its other runs (--shot, --stall,
// --startup).
#include <QByteArray>
#include <QString>

namespace FavesBench {

void Print(const char* name, double value);

bool SavesLanded();

QByteArray MakeDocument(int n, const QString& media);

// --shot DIR (faves_shots.cpp).
int Shots(const QString& dir, const QString& media);

// --stall N (faves_stall.cpp).
int Stall(int n, const QString& media);

// The start measured in a process of its own (faves_startup.cpp).
int StartupChild(int argc, char* argv[]);

// --startup N, and the end of the default run (faves_startup.cpp).
int Startup(int n, const QString& media);

} // namespace FavesBench
