#pragma once

#include <QApplication>

namespace tunewick {

// The application of a test that starts one of its own (each test runs in its own process):
// on the offscreen platform unless the run chose another, as the window-manager runs do.
class OwnApplication {
    struct Platform {
        Platform()
        {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    };
    // Made before the application, which reads the platform and keeps argc and argv.
    Platform m_platform;
    int m_argc = 1;
    char m_name[6] = "tests";
    char* m_argv[2] = {m_name, nullptr};

public:
    QApplication application{m_argc, m_argv};
};

} // namespace tunewick
