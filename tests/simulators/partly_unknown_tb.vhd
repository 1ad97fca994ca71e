-- Dumps a memory of eight words at word address 10 into partly.mem: one
-- known word, two partly unknown, one all Z, the rest never written.
library ieee;
use ieee.std_logic_1164.all;
use work.load_file_pkg.all;

entity partly_unknown_tb is
end entity;

architecture test of partly_unknown_tb is
begin
    process
        variable memory : word_array(0 to 7)(15 downto 0);
    begin
        memory(0) := x"1234";
        memory(1) := "00010010XXXXXXXX";
        memory(3) := (others => 'Z');
        memory(4) := "--------UWZXLLHH";
        dump_load_file("partly.mem", memory, x"00000010", x"00000010", x"00000017");
        wait;
    end process;
end architecture;
