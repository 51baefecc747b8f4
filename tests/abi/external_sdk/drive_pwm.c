/* An application that knows only the driver's public header. */
#include <stdio.h>

#include "kov_Varnel.h"

int main(void) {
    int32_t value = 0;
    int16_t status;
    printf("init %d\n", kov_Varnel_Init(2));
    printf("firmware %d\n", kov_Varnel_GetFirmwareVersion(2));
    status = kov_Varnel_GetDI(2, &value, NULL);
    printf("di %d value %d\n", status, (int)value);
    printf("slot 8 %d\n", kov_Varnel_Init(8));
    return 0;
}
