// A program that does nothing: the tests read the version table of its file.
int main() {
    return 0;
}
