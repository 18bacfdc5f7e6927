/*
 * Builds the player as a plain widget; its stop count starts at zero.
 */
#include "mainwindow/movieplayer.h"

MoviePlayer::MoviePlayer(QWidget* parent)
    : QWidget(parent)
{
}
