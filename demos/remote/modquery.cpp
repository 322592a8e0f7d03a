// Asks the module at address 01 on COM2 for its name and prints the answer.
#include "lib/core/console.h"
#include "lib/core/system.h"
#include "lib/remote/cmdline.h"
#include "lib/serial/com12.h"

int main(int, char**) {
    char buffer[20];
    InitLib();
    InstallCom_2(115200, 8, 0, 0);
    SendCmdLine(2, "$01M", 0);
    ReceiveReplyLine(2, buffer, 20, 100, 0);
    Print("InBuf=%s", buffer);
    RestoreCom_2();
    return 0;
}
