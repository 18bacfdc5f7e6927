// picture-gen: draws every interface picture of Varolune into a folder, one
// PNG per picture file. Run it after changing a drawing and commit the output:
//     picture-gen resources/pictures
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include "output.h"

int main(int argc, char* argv[])
{
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: picture-gen OUTPUT_FOLDER\n";
        return 2;
    }
    if (!QDir().mkpath(args[1])) {
        err << "cannot create " << args[1] << "\n";
        return 1;
    }
    Output out(args[1]);
    DrawToolbarIcons(out);
    DrawButtonFaces(out);
    DrawControlPieces(out);
    DrawArtwork(out);
    DrawEffectIcons(out);
    for (const QString& stem : out.Failed())
        err << "could not write " << stem << ".png\n";
    QTextStream(stdout) << out.Written() << " pictures written\n";
    return out.Failed().isEmpty() ? 0 : 1;
}
