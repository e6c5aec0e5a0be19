#include "Application.h"

int main(int argc, char** argv)
{
    tunewick::Application application(argc, argv);
    return application.run();
}
