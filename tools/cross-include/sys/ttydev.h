/* The old terminal speeds that ncurses reads on macOS and NetBSD, whose
   own header Zig's copies of their system headers leave out. Both number
   the speeds by their baud rate. */
#define B0 0
#define B50 50
#define B75 75
#define B110 110
#define B134 134
#define B150 150
#define B200 200
#define B300 300
#define B600 600
#define B1200 1200
#define B1800 1800
#define B2400 2400
#define B4800 4800
#define B9600 9600
#define B19200 19200
#define EXTA 19200
#define B38400 38400
#define EXTB 38400
#define B57600 57600
#define B115200 115200
#define B230400 230400
#define B460800 460800
#define B921600 921600
