#pragma once
// The image effects editor's bar: File, Edit, Tools, Window, Help. The
// Window menu (ViewMenuIE) is shared; the editor binds its own handlers.
class QMenuBar;

void MenuImgEff(QMenuBar* bar);
