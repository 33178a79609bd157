// Writes through a null pointer, as a crashing test would.
int main()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
