#include "app/app.h"

int main(int argc, char** argv) {
    qd::App app;
    if (!app.init(argc, argv)) return app.exitCode;
    app.run();
    app.shutdown();
    return 0;
}
