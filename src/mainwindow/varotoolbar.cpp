/*
 * Builds an empty QToolBar; the window adds its items and handles their clicks.
 */
#include "mainwindow/varotoolbar.h"

VaroToolbar::VaroToolbar(QWidget* parent)
    : QToolBar(parent)
{
}
