/* The least a program run costs: start, exit.  The start-up benchmark's
   baseline. */
int main(void) { return 0; }
