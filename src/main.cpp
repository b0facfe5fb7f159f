/*
 * Either runs the command-line render or drives the app through init, run and shutdown.
 */
#include "app/app.h"
#include "app/render_cli.h"

int main(int argc, char** argv) {
    if (qd::isRenderCommand(argc, argv)) return qd::runRenderCommand(argc, argv);
    qd::App app;
    if (!app.init(argc, argv)) return app.exitCode;
    app.run();
    app.shutdown();
    return 0;
}
